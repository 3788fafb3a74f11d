// Carries one software component from its download to its installation: downloads the package
// over the fallback schemes into a folder of its own (below the download cache's folder), checks
// the free space of the destination's disk while the download runs (every 5 seconds). Each
// source's file is checked before it counts: it must have the size known for it (the listed
// size, else the source's own announced length), its detached signature is downloaded from the
// source that delivered it ("<source URL>.sig", at most MaxSignatureBytes) beside it, and, when
// the dependencies name whose signature a package must carry, that signature must hold for the
// file. A file that fails its size or its signature, or whose signature that source cannot give,
// fails its source, and the next source is tried; the delegate hears of the failure (the last
// source's) only when every source has failed. When every source failed on its size alone, the
// measured size is forgotten (the next listing measures again), and with a required signature
// the sources are tried once more at their own announced lengths. The checked package is moved
// into the caller's destination folder under a free name ("name (2).ext", ...) with its
// signature beside it, registered in the download cache when it is for installation, and handed
// to the installation package runner, following the installation there. A cached package
// without its signature is downloaded afresh.
//
// The states (State) and the figures (bytes downloaded, total bytes, installation progress) are
// Qt properties with change signals, for the progress rows; the delegate (the software
// installation screen) hears of the ends of downloading and installing.
//
// Errors, domain "com.qz.software_installation": 9 the finished file could not be moved into
// place (the lower error underneath), the last source's signature could not be downloaded or was
// larger than MaxSignatureBytes (the description says so; the signature download's error
// underneath), or the last source's file failed its signature (the rejection underneath); 10 too
// little free space while downloading; a download whose every source failed otherwise is
// reported with the download's own error.
//
// Threads: the main thread (the signature check runs on the thread pool and answers here). Owns
// its download, its signature check and timers; the delegate is not owned and must outlive the
// installer or be cleared. Made through make(), since the package runner keeps installers as
// shared delegates.
#pragma once

#include "platform/foundation/FreeSpaceProbe.h"
#include "software/components/ITVKSoftwareComponent.h"
#include "software/downloads/TVKFileDownload.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "software/installer/TVKInstallationPackageRunnerDelegate.h"
#include "software/tools/TVKPackageSignatureRequirement.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <memory>

class QTimer;

namespace pravon {

class ITVKUsageTracker;
class TVKInstallationPackageRunner;
class TVKPackageSignatureChecker;
class TVKSoftwareComponentInstallationDelegate;
class TVKSoftwareComponentsInfoCache;
class TVKSoftwareDownloadCache;

// What a component installer works with; the defaults are the process's shared ones.
struct TVKSoftwareComponentInstallerDependencies {
    TVKSoftwareDownloadCache *downloadCache = nullptr;      // the default cache when null
    TVKSoftwareComponentsInfoCache *infoCache = nullptr;    // the shared info cache when null
    IFreeSpaceProbeRef freeSpace;                           // statvfs when null
    ITVKUsageTracker *usageTracker = nullptr;               // download events; none when null
    std::function<void(const QString &)> trackNetworkSettings; // the shared tracker when empty
    TVKFileDownload::TaskFactory taskFactory;               // the scheme's task when empty
    // Whose signature a package must carry; without one the signature is only downloaded and
    // its check left to the package runner.
    std::optional<TVKPackageSignatureRequirement> packageSignature;
    std::chrono::milliseconds freeSpaceCheckInterval{5000};
    // The largest package downloaded: a source whose file passes it fails, whatever size it
    // announced or none (the package runner would refuse it).
    quint64 maxPackageBytes = quint64(TVKInstallationPackageRunner::MaxPackageBytes);
    std::chrono::milliseconds downloadedReportDelay{1500};
};

class TVKSoftwareComponentInstaller : public QObject,
                                      public TVKInstallationPackageRunnerDelegate,
                                      public std::enable_shared_from_this<TVKSoftwareComponentInstaller>,
                                      private TVKFileDownloadDelegate {
    Q_OBJECT
    Q_PROPERTY(unsigned state READ state NOTIFY stateChanged)
    Q_PROPERTY(quint64 bytesDownloaded READ bytesDownloaded NOTIFY bytesDownloadedChanged)
    Q_PROPERTY(quint64 totalBytes READ totalBytes NOTIFY totalBytesChanged)
    Q_PROPERTY(double installationProgress READ installationProgress NOTIFY installationProgressChanged)

public:
    enum State : unsigned {
        Idle = 0,
        Connecting = 1,
        Downloading = 2,
        Downloaded = 3,
        WaitingForInstallation = 4,
        Installing = 5,
        Installed = 6,
        Failed = 7, // failed or cancelled
    };
    Q_ENUM(State)

    static inline const QString DownloadsFolderName = QStringLiteral("SoftwareComponentDownloads");
    // Kept free beyond what the download still needs.
    static constexpr quint64 FreeSpaceMargin = 1048576;
    // Free space is checked again each time this much more has been received (besides every
    // freeSpaceCheckInterval), so that a fast source cannot fill the disk between two checks.
    static constexpr quint64 FreeSpaceCheckBytes = FreeSpaceMargin / 2;
    // The package's detached signature: "<package>.sig", at the source and beside the file. A
    // signature is a few kilobytes; the signature check reads no more than this either.
    static inline const QString SignatureSuffix = QStringLiteral(".sig");
    static constexpr quint64 MaxSignatureBytes = 1024 * 1024;
    // "<url>.sig": the suffix goes to the path (a query stays as it is).
    static QUrl signatureURLForPackageURL(const QUrl &packageURL);

    using Dependencies = TVKSoftwareComponentInstallerDependencies;

    static std::shared_ptr<TVKSoftwareComponentInstaller> installerForComponent(
        std::shared_ptr<const ITVKSoftwareComponent> component, Dependencies dependencies = {});
    static std::shared_ptr<TVKSoftwareComponentInstaller> downloaderForComponent(
        std::shared_ptr<const ITVKSoftwareComponent> component, Dependencies dependencies = {});
    ~TVKSoftwareComponentInstaller() override;

    const ITVKSoftwareComponent &softwareComponent() const { return *softwareComponent_; }
    bool isInstalationRequired() const { return instalationRequired_; }
    unsigned state() const { return state_; }
    TVKSoftwareComponentInstallationDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKSoftwareComponentInstallationDelegate *delegate) { delegate_ = delegate; }
    quint64 bytesDownloaded() const { return bytesDownloaded_; }
    quint64 totalBytes() const { return totalBytes_; }
    double installationProgress() const { return installationProgress_; }
    QStringList fallbackURLSchemes() const { return fallbackURLSchemes_; }
    // The schemes that have not failed yet; the screen hands them to the next component.
    QStringList supportedFallbackURLSchemes() const { return supportedFallbackURLSchemes_; }
    QUrl downloadedPackageURL() const { return downloadedPackageURL_; }
    QString packagePath() const { return packagePath_; }
    QUrl destinationFolderURL() const { return destinationFolderURL_; }
    TVKFileDownload *fileDownload() const { return fileDownload_.get(); }

    // Only with a folder and when idle.
    void startDownloadingWithFallbackURLSchemes(const QStringList &schemes, const QUrl &destinationFolderURL);
    // In the states 1 to 3: cancels the download and ends in Failed (withError) or Idle.
    void cancelDownloading(bool withError);
    void markInstallationPending();
    // The run this package belonged to ended before it was installed: unless installed or failed
    // already, it ends in Failed (a running download is cancelled), so that its row says it was
    // not installed instead of waiting for ever.
    void abandonInstallation();
    // In WaitingForInstallation only: hands the package to the runner; its answer.
    bool addTaskToPackageRunner(TVKInstallationPackageRunner &runner);

    // Room for what is still to come: true unless the destination's disk is known to lack it.
    bool isEnoughFreeSpace() const;

    // TVKInstallationPackageRunnerDelegate
    void installationPackageRunnerDidStart(TVKInstallationPackageRunner &runner) override;
    void installationPackageRunnerDidReportProgress(TVKInstallationPackageRunner &runner, float percent) override;
    void installationPackageRunnerDidFinish(TVKInstallationPackageRunner &runner) override;
    void installationPackageRunnerDidReportError(TVKInstallationPackageRunner &runner, const Error &error) override;
    bool takesInstallationErrors() const override { return true; }

signals:
    void stateChanged(unsigned state);
    void bytesDownloadedChanged(quint64 bytes);
    void totalBytesChanged(quint64 bytes);
    void installationProgressChanged(double progress);

private:
    TVKSoftwareComponentInstaller(std::shared_ptr<const ITVKSoftwareComponent> component, bool installationRequired,
                                  Dependencies dependencies);

    void setState(State state);
    void setBytesDownloaded(quint64 bytes);
    void setTotalBytes(quint64 bytes);
    // Checks every freeSpaceCheckInterval, and at once with `checkNow`.
    void startFreeSpaceMonitoring(bool checkNow = true);
    void stopFreeSpaceMonitoring();
    void checkFreeSpace();
    void reportNotEnoughSpace();
    void reportError(const Error &underlying);
    void dropDownload();
    void removeDownloadedFile(const QUrl &location);
    QString makeDownloadFolderPath() const;
    // The check of a source's file: its signature beside it, then (with a requirement) the
    // signature's verdict.
    void checkDownloadedPackage(const QUrl &location, const QUrl &sourceURL, TVKFileDownload::FileCheckVerdict verdict);
    // A download of the package over its sources, each file to have `expectedSize` (0: the size
    // its source announces).
    void startPackageDownload(quint64 expectedSize);
    // After every source failed on its size alone: forgets the measured size and, when the
    // signature will decide, starts over without it (true).
    bool retryWithoutMeasuredSize();
    void startSignatureDownload();
    void signatureDownloadDidFinish(const QUrl &location);
    void signatureDownloadDidFail(const Error &underlying);
    void verifyCheckedPackage();
    // Ends the check of the source's file (none: it is the package).
    void giveVerdict(const std::optional<Error> &failure);
    void retireSignatureDownload();
    // The package and its signature are in place.
    void finishDownloading(const QString &packagePath);
    // Drops the check under way and deletes what it fetched beside the file.
    void discardCheck();

    void fileDownloadDidReceiveResponse(TVKFileDownload &download, const QUrl &sourceURL) override;
    void fileDownloadDidReceiveDataOfLength(TVKFileDownload &download, quint64 length, const QUrl &sourceURL) override;
    void fileDownloadDidCreateDestination(TVKFileDownload &download, const QUrl &fileURL, const QUrl &sourceURL) override;
    void fileDownloadDidFinish(TVKFileDownload &download, const QUrl &sourceURL, const QUrl &location) override;
    void fileDownloadDidFail(TVKFileDownload &download, const std::optional<Error> &error, int sourceIndex,
                             bool &stop) override;

    const std::shared_ptr<const ITVKSoftwareComponent> softwareComponent_;
    const bool instalationRequired_;
    Dependencies dependencies_;
    State state_ = Idle;
    TVKSoftwareComponentInstallationDelegate *delegate_ = nullptr;
    quint64 bytesDownloaded_ = 0;
    quint64 totalBytes_ = 0;
    double installationProgress_ = 0;
    QStringList fallbackURLSchemes_;
    QStringList supportedFallbackURLSchemes_;
    QUrl downloadedPackageURL_;
    QString packagePath_;
    std::unique_ptr<TVKFileDownload> fileDownload_;
    std::unique_ptr<TVKFileDownload> signatureDownload_;
    // A source's file while it is checked, the check's answer, and the checker at work.
    QString checkedPackagePath_;
    TVKFileDownload::FileCheckVerdict checkVerdict_;
    QPointer<TVKPackageSignatureChecker> signatureChecker_;
    // The source of the file under check: its signature comes from there.
    QUrl checkedSourceURL_;
    // Whether every source of the download so far failed on its file's size alone.
    bool sizeFailuresOnly_ = true;
    QTimer *freeSpaceCheckTimer_ = nullptr;
    quint64 bytesAtFreeSpaceCheck_ = 0;
    QTimer *downloadedReportTimer_ = nullptr;
    QUrl destinationFolderURL_;
};

} // namespace pravon
