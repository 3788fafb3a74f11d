// The local setup-task plug-in: its principal object validates, for one device, whether a local
// setup task applies and hands back its task controller. Device URIs cross as text, as discovery
// wrote them. "Control classes" of the presentation
// options cross as factories of controls that can be marked for an invalid value.
// Threads: calls on the main thread; the finish, conclusion and interruption blocks are run by
// Pravon off the main thread. Owns: Pravon owns the validation object and the controller.
#pragma once

#include "platform/foundation/Error.h"
#include "websetup/plugins/IKytoTaskController.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QtPlugin>
#include <memory>
#include <optional>

namespace pravon {

class IKytoTaskHost;

// A control a plug-in may mark as holding an invalid value.
class IKytoHighlightableControl {
public:
    virtual ~IKytoHighlightableControl() = default;
    virtual void setHighlightedForInvalidValue(bool highlighted) = 0;
    virtual bool isHighlightedForInvalidValue() const = 0;
};

struct KytoPresentationOptions {
    // Makes a control as a child of the parent; the parent owns it. The answer is both the
    // widget and its highlight side.
    struct Control {
        QWidget *widget = nullptr;
        IKytoHighlightableControl *highlight = nullptr;
    };
    using ControlFactory = std::function<Control(QWidget *parent)>;

    QVariantMap values;
    QMap<QString, ControlFactory> controlFactories;
};

// A running validation; dropping it or cancelling it means no block comes any more.
class IKytoTaskValidation {
public:
    virtual ~IKytoTaskValidation() = default;
    virtual void cancelTaskApplicabilityValidation() = 0;
};

class IKytoTaskPlugIn {
public:
    // Domain "com.qz.kyto" code 8: the device could not be reached.
    static constexpr int DeviceUnreachableCode = 8;
    using Progress = std::function<void(const QString &text)>;
    // Runs once: a controller when a local task applies, else maybe an error; the finish block
    // (may be empty) is run once at shutdown.
    using Completion = std::function<void(std::unique_ptr<IKytoTaskController> controller,
                                          std::optional<Error> error, std::function<void()> finish)>;

    virtual ~IKytoTaskPlugIn() = default;
    // Null: a resolve without a controller. The host outlives the validation. Options are none
    // when the device is not Kyto-capable.
    virtual std::unique_ptr<IKytoTaskValidation>
    startValidatingTaskApplicability(const QStringList &deviceURIs, IKytoTaskHost &host, int mode,
                                     const std::optional<KytoPresentationOptions> &options, Progress progress,
                                     Completion completion) = 0;
};

} // namespace pravon

#define IKytoTaskPlugIn_iid "com.qz.pravon.LocalSetupTaskPlugIn/3"
Q_DECLARE_INTERFACE(pravon::IKytoTaskPlugIn, IKytoTaskPlugIn_iid)
