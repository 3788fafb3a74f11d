// Pravon's side of an installation: starts Pakrun (through the privileged runner), waits until it
// is ready, collects the packages with a delegate each, checks every package's signature, sends
// the package list and relays what Pakrun reports (start, progress, finish of each package, or
// the installer's error). Pakrun is watched: when it never becomes ready within the ready time
// limit, or ends before its run has ended, the failure is reported and the runner goes idle. A
// run that ends well without having named a package (no package marker for it) reports that
// package as failed, so that no package is left waiting for a finish that never comes.
//
// Error domain "com.qz.software_installation": 2 the user cancelled the authorization when Pakrun
// was started; 5 every other failure (with the lower error under the underlying-error key, or
// Pakrun's message under "InstallerErrorMessage").
//
// Threads: the main thread; every report arrives there. Owns: the output reader, the privileged
// runner (and so Pakrun's process), the signature check in progress; delegates are held weakly.
#pragma once

#include "platform/elevation/IElevationBackend.h"
#include "software/installer/TVKInstallerOutputReaderDelegate.h"
#include "software/installer/TVKPrivilegedRunnerDelegate.h"
#include "software/tools/TVKSignatureTrust.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace pravon {

class TVKInstallationPackageRunnerDelegate;
class TVKInstallerOutputReader;
class TVKPackageSignatureChecker;
class TVKPrivilegedRunner;

class TVKInstallationPackageRunner : public QObject,
                                     public TVKInstallerOutputReaderDelegate,
                                     public TVKPrivilegedRunnerDelegate {
    Q_OBJECT
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.software_installation");
    static inline const QString InstallerErrorMessageKey = QStringLiteral("InstallerErrorMessage");
    enum ErrorCode { CancelledError = 2, InstallerError = 5 };
    // The largest package Pakrun takes (it holds its checked copy in memory): a larger one is
    // not worth downloading.
    static constexpr qint64 MaxPackageBytes = 512LL * 1024 * 1024;

    struct Configuration {
        QString pakrunPath;          // the tool; its signature must hold with signingOrigin
        QString signingOrigin;       // Pravon's own signing origin, handed to Pakrun
        TVKSignatureTrust trust;     // anchors for the tool's and the packages' signatures
        IElevationBackendRef elevation;
        QString bundleIdentifier = QStringLiteral("com.qz.pravon");
        std::chrono::milliseconds readyTimeLimit = std::chrono::minutes(5);
    };

    using ReadyBlock = std::function<void(const std::optional<Error> &)>;

    explicit TVKInstallationPackageRunner(Configuration configuration, QObject *parent = nullptr);
    ~TVKInstallationPackageRunner() override;

    bool isRunning() const { return running_; }
    bool isBusy() const { return busy_; }
    QStringList packages() const { return packages_; }
    QString currentPackage() const { return currentPackage_; }
    QString communicationPortName() const { return communicationPortName_; }

    // Starts Pakrun; `ready` is called once: nullopt when Pakrun waits for the package list, or
    // the start's error. Nothing happens while a start is in progress.
    void startInstallationScript(ReadyBlock ready);
    // False for an empty path, a path where no file exists, or a path that holds the package
    // list's separator (Pakrun would read it as several packages); adds it once and keeps the
    // latest delegate given for it.
    bool addInstallationTask(const QString &packagePath, const std::shared_ptr<TVKInstallationPackageRunnerDelegate> &delegate = nullptr);
    // Checks every package's signature and then sends the list (once Pakrun is ready).
    void runInstallation();
    // Ends a start that waits for the package list; does nothing in every other state.
    void stop();
    void removeDelegate(const std::shared_ptr<TVKInstallationPackageRunnerDelegate> &delegate);
    void removeAllDelegates();
    void setGenericErrorHandlingDelegate(const std::shared_ptr<TVKInstallationPackageRunnerDelegate> &delegate) {
        genericErrorHandlingDelegate_ = delegate;
    }

    // TVKInstallerOutputReaderDelegate
    void installerOutputReaderIsReadyForData(TVKInstallerOutputReader &reader, TVKIPCSocketRef replyPort) override;
    void installerOutputReaderDidStartProcessingPackage(TVKInstallerOutputReader &reader, const QString &path) override;
    void installerOutputReaderDidReportProgress(TVKInstallerOutputReader &reader, float progress) override;
    void installerOutputReaderDidFinish(TVKInstallerOutputReader &reader) override;
    void installerOutputReaderDidReportError(TVKInstallerOutputReader &reader, const Error &error) override;
    // TVKPrivilegedRunnerDelegate
    void privilegedRunnerDidExecute(TVKPrivilegedRunner &runner, const std::optional<Error> &error) override;

private:
    std::shared_ptr<TVKInstallationPackageRunnerDelegate> delegateForCurrentPackage() const;
    bool sendMessageToRunner(std::uint32_t identifier, const QByteArray &data);
    void verifyNextPackage();
    void failStart(const Error &error);
    void reportError(const Error &error);
    void cleanupResources();
    static Error installerError(const QString &description, const std::optional<Error> &underlying = std::nullopt);

    Configuration configuration_;
    bool running_ = false;
    bool busy_ = false;
    std::map<QString, std::weak_ptr<TVKInstallationPackageRunnerDelegate>> delegates_;
    QStringList packages_;
    QStringList verificationQueue_;
    QString currentPackage_;
    // The packages Pakrun has named in this run (their markers).
    QSet<QString> startedPackages_;
    std::weak_ptr<TVKInstallationPackageRunnerDelegate> genericErrorHandlingDelegate_;
    TVKInstallerOutputReader *outputReader_ = nullptr;
    TVKPrivilegedRunner *privilegedRunner_ = nullptr;
    QPointer<TVKPackageSignatureChecker> signatureChecker_;
    QTimer *readyTimer_ = nullptr;
    ReadyBlock readyBlock_;
    QString startMarker_;
    QString communicationPortName_;
    TVKIPCSocketRef replyPort_;
    // The package list (or the stop request) has gone to Pakrun.
    bool listSent_ = false;
};

} // namespace pravon
