// Downloads and installs a list of software components, one installer per component: checks
// first that the disk has room, has the installation package runner start Pakrun, downloads the
// packages strictly one after the other (each download gets the schemes the previous one left
// as working), hands them all to the runner once the last is downloaded and reports success or
// the first failure to its delegate. From the first download to the end of the last package (or
// the failure) it holds off idle sleep. In download-only mode the packages are downloaded into a
// given folder and not installed.
//
// States: 0 idle (nothing started, or downloads cancelled), 1 a download runs (cancelling is
// allowed), 2 busy (checking, starting, installing), 3 finished, 4 failed.
//
// Errors, domain "com.qz.software_installation": 1 a package could not be handed to the runner;
// 11 not enough disk space; the installers' and the runner's errors as they report them.
//
// Main thread only. Owns its installers, the runner it made and the idle-sleep hold; the
// delegate is not owned.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/FreeSpaceProbe.h"
#include "platform/power/IIdleSleepInhibitor.h"
#include "screens/software/model/TVKSoftwareComponentRef.h"
#include "software/installation/TVKSoftwareComponentInstallationDelegate.h"
#include "software/installation/TVKSoftwareComponentInstaller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class TVKInstallationPackageRunner;
class TVKSoftwareInstallationModel;

// Receives the result of an installation model, on the main thread.
class TVKSoftwareInstallationViewControllerDelegate {
public:
    virtual ~TVKSoftwareInstallationViewControllerDelegate() = default;
    virtual void installationControllerDidFinishInstallation(TVKSoftwareInstallationModel &controller) = 0;
    virtual void installationControllerDidFailToInstallWithError(TVKSoftwareInstallationModel &controller,
                                                                 const Error &error) = 0;
};

struct TVKSoftwareInstallationDependencies {
    // Makes the runner (a child of the parent given); a maker that answers null fails the start.
    std::function<TVKInstallationPackageRunner *(QObject *parent)> makePackageRunner;
    // The installers' dependencies; their download cache also holds the installations folder
    // (the temporary folder does without one).
    TVKSoftwareComponentInstallerDependencies installer;
    // The idle-sleep inhibitor; no hold without one.
    IIdleSleepInhibitorRef inhibitor;
    // The free space of the working folder; not checked without one.
    IFreeSpaceProbeRef freeSpace;
    // The folder whose disk must hold the installation; the temporary folder when empty.
    QString workingFolder;
    // Names the program in the idle-sleep hold.
    QString bundleIdentifier = QStringLiteral("com.qz.pravon");
};

class TVKSoftwareInstallationModel : public QObject, private TVKSoftwareComponentInstallationDelegate {
    Q_OBJECT
    Q_PROPERTY(int state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY stateChanged)
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.software_installation");
    static inline const QString InstallationsFolderName = QStringLiteral("SoftwareComponentInstallations");
    static constexpr quint64 RequiredSpaceStep = 100000000;
    enum State { Idle = 0, Downloading = 1, Busy = 2, Finished = 3, Failed = 4 };
    enum ErrorCode { PackageNotAcceptedError = 1 };

    using Dependencies = TVKSoftwareInstallationDependencies;
    using StartBlock = std::function<void()>;
    using PreparationCompletion = std::function<void(StartBlock start, const std::optional<Error> &error)>;

    static std::unique_ptr<TVKSoftwareInstallationModel>
    installationControllerForComponents(QList<TVKSoftwareComponentRef> components,
                                        QStringList fallbackURLSchemes, Dependencies dependencies);
    static std::unique_ptr<TVKSoftwareInstallationModel>
    downloadingControllerForComponents(QList<TVKSoftwareComponentRef> components,
                                       QStringList fallbackURLSchemes, Dependencies dependencies);
    TVKSoftwareInstallationModel(QList<TVKSoftwareComponentRef> components, QStringList fallbackURLSchemes,
                                 bool shouldSkipInstallation, Dependencies dependencies);
    ~TVKSoftwareInstallationModel() override;

    const QList<TVKSoftwareComponentRef> &components() const { return components_; }
    QStringList fallbackURLSchemes() const { return fallbackURLSchemes_; }
    bool skipInstalation() const { return skipInstalation_; }
    TVKSoftwareInstallationViewControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKSoftwareInstallationViewControllerDelegate *delegate) { delegate_ = delegate; }
    int state() const { return state_; }
    bool canCancel() const { return state_ == Downloading; }
    // Made on first use, one per component in order.
    const QList<std::shared_ptr<TVKSoftwareComponentInstaller>> &installers();
    TVKInstallationPackageRunner *packageRunner() const;
    QUrl downloadingURL() const { return downloadingURL_; }
    bool isHoldingIdleSleep() const { return installationActivity_ != nullptr; }
    bool downloaded();
    bool installed();

    // Installation mode, before the view shows: the space check and Pakrun's start; the
    // completion gets the start block, or the error. Called at most once, never after
    // cancelPreparingForInstallation.
    void prepareForInstallationWithCompletion(PreparationCompletion completion);
    void cancelPreparingForInstallation();
    void startInstalling();
    // Download-only mode.
    void startDownloadingToFolder(const QUrl &folder);
    // Stops the downloads (in state 1 only) with the installers' error flag; ends the idle-sleep
    // hold in every state.
    void cancelDownloading(bool withError);
    // The program quits: the hold ends and downloads stop.
    void applicationWillTerminate();

    // The space check of the components on the working folder's disk.
    void
    checkRequiredDiskSpaceWithCompletion(const std::function<void(const std::optional<Error> &)> &completion);
    bool targetVolumeHasRequiredSpaceToInstallComponents(Error *error);
    bool targetVolumeHasRequiredSpaceToInstallComponents(const QList<TVKSoftwareComponentRef> &components,
                                                         const QString &workingFolder, Error *error);
    // The most disk the installation needs at any one time, rounded up to the step past the
    // next multiple (a multiple gains a full step; no step: unrounded). A need beyond the range
    // of the count is the largest count (no disk has that much free).
    static quint64 numberOfBytesRequiredToInstallSoftwareComponents(const QList<quint64> &sizes,
                                                                    quint64 step);
    static quint64
    numberOfBytesRequiredToInstallSoftwareComponents(const QList<TVKSoftwareComponentRef> &components,
                                                     quint64 step);

    QString softwareComponentInstallationsFolderPath() const;

signals:
    void stateChanged();

private:
    class RunnerErrorRelay;

    std::shared_ptr<TVKSoftwareComponentInstaller>
    makeInstallerWithComponent(const TVKSoftwareComponentRef &component);
    void setState(State state);
    void stopPackageRunner();
    void dropPackageRunner();
    void beginInstallationActivity();
    void endInstallationActivity();
    void reportPreparingForInstallationCompletionWithError(const std::optional<Error> &error,
                                                           StartBlock start);
    void failRun(const Error &error);
    void startNextDownload(const QStringList &schemes);

    // After a failure: every package not installed yet ends as failed.
    void abandonUnfinishedInstallers();
    void componentInstallerDidFinishDownloading(TVKSoftwareComponentInstaller &installer) override;
    void componentInstallerDidFailToDownoadWithError(TVKSoftwareComponentInstaller &installer,
                                                     const Error &error) override;
    void componentInstallerDidFinishInstalling(TVKSoftwareComponentInstaller &installer) override;
    void componentInstallerDidFailToInstallWithError(TVKSoftwareComponentInstaller &installer,
                                                     const Error &error) override;
    void installationPackageRunnerDidReportError(const Error &error);

    const QList<TVKSoftwareComponentRef> components_;
    const QStringList fallbackURLSchemes_;
    const bool skipInstalation_;
    Dependencies dependencies_;
    TVKSoftwareInstallationViewControllerDelegate *delegate_ = nullptr;
    State state_ = Idle;
    QList<std::shared_ptr<TVKSoftwareComponentInstaller>> installers_;
    bool installersMade_ = false;
    QPointer<TVKInstallationPackageRunner> packageRunner_;
    std::shared_ptr<RunnerErrorRelay> runnerErrorRelay_;
    std::optional<Error> runnerFailure_;
    QList<std::shared_ptr<TVKSoftwareComponentInstaller>> downloadQueue_;
    std::unique_ptr<IIdleSleepInhibitor::Hold> installationActivity_;
    QUrl downloadingURL_;
    PreparationCompletion prepareForInstallationCompletion_;
};

} // namespace pravon
