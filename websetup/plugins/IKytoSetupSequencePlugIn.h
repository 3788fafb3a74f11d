// The online setup sequence as a loadable plug-in: its principal object starts a setup session
// for device URIs with the task host; the session resolves one task at a time, asking for
// credentials through an authentication challenge, and shuts down when the setup ends.
// Device URIs cross as text, exactly as discovery wrote them (a URI whose host names a DNS-SD
// service instance, with percent-encoded spaces, is no valid URL host, yet a device URI).
// Threads: every call and callback on the main thread. Owns: Pravon owns each session,
// controller and challenge it is handed; the plug-in's principal object belongs to its loader.
#pragma once

#include "platform/foundation/Error.h"
#include "websetup/plugins/IKytoTaskController.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QtPlugin>
#include <memory>
#include <optional>

namespace pravon {

class IKytoTaskHost;

// A resolve's error (KytoError): domain "com.qz.kyto" code 9 means no internet connection;
// other errors are shown with their recovery options, and the attempter (when there is one)
// gets the alert's return code (1000 for the first button) and takes over when it answers true.
using KytoResolveError = KytoError;

class INimboSetupSession {
public:
    using Progress = std::function<void(const QString &text)>;
    using Credentials = std::function<void(std::unique_ptr<IKytoPrinterAuthenticationChallenge> challenge)>;
    // Called once: a controller, or an error, or neither (no further task).
    using Resolved =
        std::function<void(std::unique_ptr<IKytoTaskController> task, std::optional<KytoResolveError> error)>;

    virtual ~INimboSetupSession() = default;
    virtual void resolveNextTask(Progress progress, Credentials credentials, Resolved completion) = 0;
    virtual void cancelResolve() = 0;
    // true: the user continues offline; false: the user skips to the software while no task runs.
    virtual void skipOnlineSetup(bool offline) = 0;
    virtual bool isSetupCompleted() const = 0;
    virtual QList<QUrl> requestedURLsToOpen() const = 0;
    virtual QStringList deviceURIs() const = 0;
    virtual void shutDown() = 0;
    // The block runs once, when the shutdown is over.
    virtual void waitForShuttingDown(std::function<void()> completion) = 0;
};

// The plug-in's principal object.
class IKytoSetupSequencePlugIn {
public:
    virtual ~IKytoSetupSequencePlugIn() = default;
    // A session for the devices, or null when the sequence does not serve them. The host
    // outlives the session.
    virtual std::unique_ptr<INimboSetupSession> startSetup(const QStringList &deviceURIs, IKytoTaskHost &host) = 0;
};

} // namespace pravon

#define IKytoSetupSequencePlugIn_iid "com.qz.pravon.SetupSequencePlugIn/3"
Q_DECLARE_INTERFACE(pravon::IKytoSetupSequencePlugIn, IKytoSetupSequencePlugIn_iid)
