/*
 * Downloads one software component's package with its detached signature, has the pair checked,
 * moves both into the destination folder and then follows the package through a package runner.
 * The package download hands its file to a check, which fetches the signature from the same
 * source, lays it beside the package and answers through a stored verdict; acceptance leads to the
 * move, refusal counts as a failure of that source. A timer and the arriving bytes prompt free
 * space checks meanwhile. State moves from Idle through Connecting, Downloading and Downloaded to
 * WaitingForInstallation, Installing and Installed, with Failed as the other end. The package must
 * be downloaded before installation is marked pending, and only then can it be given to a runner.
 */
#include "software/installation/TVKSoftwareComponentInstaller.h"

#include "base/core/TVKFallbackURLs.h"
#include "base/logging/TVKLog.h"
#include "devicekit/url/VKUUID.h"
#include "platform/dispatch/RunLoop.h"
#include "software/downloads/TVKDownloadFileNames.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "software/installation/TVKSoftwareComponentInstallationDelegate.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "software/listing/TVKSoftwareComponentsInfoCache.h"
#include "software/tools/TVKPackageSignatureChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <sys/stat.h>

namespace pravon {

namespace {

// The folder and its missing parents, each new one with mode 0700.
bool makePrivateFolder(const QString &path, QString *failure) {
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    // Parents come first: for /a/b/c with only /a present, the recursion makes /a/b and then
    // /a/b/c. The root is its own parent, so the comparison ends the recursion there.
    if (parent != path && !makePrivateFolder(parent, failure))
        return false;
    // A mkdir that fails because the folder has appeared in the meantime still counts as success,
    // hence the second look at the path.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && !QFileInfo(path).isDir()) {
        *failure = POSIXError::withSystemDescription(errno).toString();
        return false;
    }
    return true;
}

} // namespace

// The component's package will be installed, so finishDownloading also enters it in the download
// cache. The object has to be owned by a shared_ptr, because the runner methods call
// shared_from_this().
std::shared_ptr<TVKSoftwareComponentInstaller> TVKSoftwareComponentInstaller::installerForComponent(
    std::shared_ptr<const ITVKSoftwareComponent> component, Dependencies dependencies) {
    return std::shared_ptr<TVKSoftwareComponentInstaller>(
        new TVKSoftwareComponentInstaller(std::move(component), true, std::move(dependencies)));
}

// Differs from installerForComponent only in the flag: the finished package is not entered in the
// download cache.
std::shared_ptr<TVKSoftwareComponentInstaller> TVKSoftwareComponentInstaller::downloaderForComponent(
    std::shared_ptr<const ITVKSoftwareComponent> component, Dependencies dependencies) {
    return std::shared_ptr<TVKSoftwareComponentInstaller>(
        new TVKSoftwareComponentInstaller(std::move(component), false, std::move(dependencies)));
}

TVKSoftwareComponentInstaller::TVKSoftwareComponentInstaller(std::shared_ptr<const ITVKSoftwareComponent> component,
                                                             bool installationRequired, Dependencies dependencies)
    : softwareComponent_(std::move(component)), instalationRequired_(installationRequired),
      dependencies_(std::move(dependencies)) {
    // Dependencies left empty fall back to the shared instances. This has to come before the cache
    // is asked for a package below.
    if (!dependencies_.downloadCache)
        dependencies_.downloadCache = &TVKSoftwareDownloadCache::defaultCache();
    if (!dependencies_.infoCache)
        dependencies_.infoCache = &TVKSoftwareComponentsInfoCache::sharedInstance();
    if (!dependencies_.freeSpace)
        dependencies_.freeSpace = StatvfsFreeSpaceProbe::shared();
    // A non-empty packagePath_ is what later lets the start skip the network altogether.
    packagePath_ = dependencies_.downloadCache->downloadedFileForComponent(*softwareComponent_);
    // A cached package is taken only with its signature beside it.
    if (!packagePath_.isEmpty() && !QFileInfo(packagePath_ + SignatureSuffix).isFile())
        packagePath_.clear();
}

QUrl TVKSoftwareComponentInstaller::signatureURLForPackageURL(const QUrl &packageURL) {
    QUrl url = packageURL;
    // Only the path grows, so a query stays behind it: /p/app.pkg?k=1 becomes /p/app.pkg, then
    // SignatureSuffix, then ?k=1.
    url.setPath(url.path() + SignatureSuffix);
    return url;
}

QString TVKSoftwareComponentInstaller::makeDownloadFolderPath() const {
    // Each call makes a new name, so the package and its signature are downloaded into separate
    // folders and the callers must keep the result if they need it again.
    const auto uuid = VKUUID::uniqueUUID();
    return QDir(QDir(dependencies_.downloadCache->tempFolderPath()).filePath(DownloadsFolderName))
        .filePath(uuid ? uuid->stringRepresentation() : QString());
}

TVKSoftwareComponentInstaller::~TVKSoftwareComponentInstaller() {
    stopFreeSpaceMonitoring();
    // The delegate is taken away before the cancel, so that nothing the cancel reports can reach
    // an object that is being destroyed.
    for (const auto *download : {&fileDownload_, &signatureDownload_}) {
        if (*download) {
            (*download)->setDelegate(nullptr);
            (*download)->cancel();
        }
    }
    // Also deletes a signature already laid beside a package whose check or move has not ended.
    discardCheck();
}

// The new value is stored before the signal goes out, so a slot that reads the state sees the new
// one; setting the same value again emits nothing. The two byte setters below keep the same rule.
void TVKSoftwareComponentInstaller::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

void TVKSoftwareComponentInstaller::setBytesDownloaded(quint64 bytes) {
    if (bytesDownloaded_ == bytes)
        return;
    bytesDownloaded_ = bytes;
    emit bytesDownloadedChanged(bytes);
}

void TVKSoftwareComponentInstaller::setTotalBytes(quint64 bytes) {
    if (totalBytes_ == bytes)
        return;
    totalBytes_ = bytes;
    emit totalBytesChanged(bytes);
}

void TVKSoftwareComponentInstaller::startDownloadingWithFallbackURLSchemes(const QStringList &schemes,
                                                                           const QUrl &destinationFolderURL) {
    // Only Idle can start. A cancel without an error leads back to Idle and allows another start,
    // while Failed does not.
    if (destinationFolderURL.isEmpty() || state_ != Idle)
        return;
    TVKLog(LogLevel::Info, "%@. Start downloading {schemes=%@}", softwareComponent_->packageIdentifier(),
           schemes.join(QStringLiteral(", ")));
    destinationFolderURL_ = destinationFolderURL;
    // Two copies with different lives: this one stays whole and builds the source URLs, also for a
    // retry, while the supported list loses each scheme that fails.
    fallbackURLSchemes_ = schemes;
    supportedFallbackURLSchemes_ = schemes;
    // A package already at hand is reported at once, within this call; nothing is fetched and
    // nothing is moved to the destination folder.
    if (!packagePath_.isEmpty()) {
        setState(Downloaded);
        if (delegate_)
            delegate_->componentInstallerDidFinishDownloading(*this);
        return;
    }
    setState(Connecting);
    if (fileDownload_) {
        TVKLog(LogLevel::Error, "[TVKSoftwareComponentInstaller] - A download is already running for %@",
               softwareComponent_->packageIdentifier());
        return;
    }
    startPackageDownload(softwareComponent_->size());
}

// Begins a pass over all the sources. An expectedSize of 0 means that no measured size is to be
// held against them, which is how retryWithoutMeasuredSize calls it.
void TVKSoftwareComponentInstaller::startPackageDownload(quint64 expectedSize) {
    setTotalBytes(expectedSize);
    setBytesDownloaded(0);
    // Holds until a source fails for another reason than its size; fileDownloadDidFail retries
    // without the measured size only while it still holds.
    sizeFailuresOnly_ = true;
    const QString folder = makeDownloadFolderPath();
    fileDownload_ = TVKFileDownload::make(
        TVKFallbackURLs::URLsByUsingFallbackSchemes(softwareComponent_->downloadURL(), fallbackURLSchemes_),
        QUrl::fromLocalFile(folder), this);
    if (!fileDownload_)
        return;
    if (dependencies_.taskFactory)
        fileDownload_->setTaskFactory(dependencies_.taskFactory);
    fileDownload_->setTracking({dependencies_.usageTracker, dependencies_.trackNetworkSettings});
    fileDownload_->setTrackDownloadInfo(true);
    fileDownload_->setExpectedSize(expectedSize);
    fileDownload_->setMaximumSize(dependencies_.maxPackageBytes);
    // The download keeps its file back until the verdict is called, so each path through the check
    // has to end in giveVerdict, unless the download itself is dropped.
    fileDownload_->setFileCheck(
        [this](const QUrl &location, const QUrl &sourceURL, TVKFileDownload::FileCheckVerdict verdict) {
            checkDownloadedPackage(location, sourceURL, std::move(verdict));
        });
    fileDownload_->start();
    // Looked at again because a failure reported from within start() may already have dropped the
    // download, and then there is nothing to watch.
    if (fileDownload_)
        startFreeSpaceMonitoring();
}

// Replaces a running timer and sets the byte mark back to 0. With checkNow a shortage ends the
// download inside this call; fileDownloadDidFail passes false, as it is still within the
// download's own report.
void TVKSoftwareComponentInstaller::startFreeSpaceMonitoring(bool checkNow) {
    stopFreeSpaceMonitoring();
    bytesAtFreeSpaceCheck_ = 0;
    freeSpaceCheckTimer_ = new QTimer(this);
    freeSpaceCheckTimer_->setInterval(dependencies_.freeSpaceCheckInterval);
    connect(freeSpaceCheckTimer_, &QTimer::timeout, this, [this] { checkFreeSpace(); });
    freeSpaceCheckTimer_->start();
    if (checkNow)
        checkFreeSpace();
}

void TVKSoftwareComponentInstaller::stopFreeSpaceMonitoring() {
    if (!freeSpaceCheckTimer_)
        return;
    freeSpaceCheckTimer_->stop();
    // Deleted later, not at once: this may run inside the timer's own timeout, by way of
    // checkFreeSpace and reportNotEnoughSpace.
    freeSpaceCheckTimer_->deleteLater();
    freeSpaceCheckTimer_ = nullptr;
}

void TVKSoftwareComponentInstaller::checkFreeSpace() {
    // A check made by the timer also moves the byte mark, so the next check prompted by arriving
    // bytes is counted from here.
    bytesAtFreeSpaceCheck_ = bytesDownloaded_;
    if (!isEnoughFreeSpace())
        reportNotEnoughSpace();
}

void TVKSoftwareComponentInstaller::reportNotEnoughSpace() {
    stopFreeSpaceMonitoring();
    // Comes before the delegate is told, so that the delegate finds the installer Failed and its
    // download gone.
    cancelDownloading(true);
    if (delegate_)
        delegate_->componentInstallerDidFailToDownoadWithError(
            *this, Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::NotEnoughSpaceError,
                               QStringLiteral("Not enough free space on disk")));
}

// With 900 MB announced and 400 MB received, 500 MB plus FreeSpaceMargin must be free. The sizes
// are unsigned, so without the comparison 5 bytes received of an unknown total (0) would wrap to a
// huge need. If the free space cannot be read, the answer is yes and the download goes on.
bool TVKSoftwareComponentInstaller::isEnoughFreeSpace() const {
    // What is still to come (nothing known of a file of unknown size, or one past its announced
    // size: its bytes are then held to the margin as they arrive) and the margin.
    const quint64 toCome = totalBytes_ > bytesDownloaded_ ? totalBytes_ - bytesDownloaded_ : 0;
    const quint64 required = toCome + FreeSpaceMargin;
    const std::optional<quint64> free = dependencies_.freeSpace->freeSpaceAtPath(destinationFolderURL_.toLocalFile());
    if (free && *free < required) {
        TVKLog(LogLevel::Debug, "Insufficient free space on disk: %@ (%lu is required)", *free, required);
        return false;
    }
    return true;
}

void TVKSoftwareComponentInstaller::fileDownloadDidReceiveResponse(TVKFileDownload &download, const QUrl &sourceURL) {
    // Both downloads report to this object and are told apart by address. A signature that
    // announces too great a length is refused here, before its body is awaited; one that announces
    // none is caught as its bytes arrive.
    if (&download == signatureDownload_.get()) {
        if (download.countOfBytesExpectedToReceive() > MaxSignatureBytes)
            signatureDownloadDidFail(Error::make(TVKFileDownloadTask::ErrorDomain,
                                                 TVKFileDownloadTask::DownloadFailedError,
                                                 QStringLiteral("The signature at %1 is larger than %2 bytes")
                                                     .arg(sourceURL.toDisplayString(),
                                                          QString::number(MaxSignatureBytes))));
        return;
    }
    // The size is remembered for the package once a source's file has passed its checks: what a
    // source that fails them announced may not be the package's.
    const quint64 expected = download.countOfBytesExpectedToReceive();
    // A source that announces no length gives 0, and the total set earlier stays in place.
    if (expected != 0)
        setTotalBytes(expected);
    setState(Downloading);
}

void TVKSoftwareComponentInstaller::fileDownloadDidReceiveDataOfLength(TVKFileDownload &download,
                                                                       quint64 length,
                                                                       const QUrl &sourceURL) {
    if (&download == signatureDownload_.get()) {
        // The length is the running total, not the size of the last piece, so one comparison
        // bounds the whole signature.
        if (length > MaxSignatureBytes)
            signatureDownloadDidFail(Error::make(TVKFileDownloadTask::ErrorDomain,
                                                 TVKFileDownloadTask::DownloadFailedError,
                                                 QStringLiteral("The signature at %1 is larger than %2 bytes")
                                                     .arg(sourceURL.toDisplayString(),
                                                          QString::number(MaxSignatureBytes))));
        return;
    }
    setBytesDownloaded(length);
    // Checked after this report has returned: a check that fails ends the download.
    if (freeSpaceCheckTimer_ && length >= bytesAtFreeSpaceCheck_ + FreeSpaceCheckBytes) {
        // The mark moves now and not when the queued check runs, or each report arriving in
        // between would queue another check.
        bytesAtFreeSpaceCheck_ = length;
        QMetaObject::invokeMethod(
            this, [this] {
                // The watch may have been stopped while the call was waiting in the queue; a check
                // then could fail a download that has already ended.
                if (freeSpaceCheckTimer_)
                    checkFreeSpace();
            },
            Qt::QueuedConnection);
    }
}

void TVKSoftwareComponentInstaller::fileDownloadDidCreateDestination(TVKFileDownload &, const QUrl &fileURL, const QUrl &) {
    const QFileInfo item(fileURL.toLocalFile());
    // Package and signature downloads both pass here. The mode goes to the folder that holds the
    // file, so that only the user can enter it; if that fails, it is logged and the download goes
    // on.
    if (item.exists() && !item.isDir()) {
        if (::chmod(QFile::encodeName(item.absolutePath()).constData(), S_IRWXU) != 0)
            TVKLog(LogLevel::Error, "[TVKSoftwareComponentInstaller] - Unable to set S_IRWXU permissions for %@",
                   fileURL.toString());
    }
}

void TVKSoftwareComponentInstaller::fileDownloadDidFinish(TVKFileDownload &download, const QUrl &sourceURL,
                                                          const QUrl &location) {
    if (&download == signatureDownload_.get()) {
        signatureDownloadDidFinish(location);
        return;
    }
    // The file and its signature have passed their check.
    stopFreeSpaceMonitoring();
    // From here on this function looks after the signature file. discardCheck deletes the
    // signature beside whatever path stands in this member, so the path must not outlast the
    // check.
    checkedPackagePath_.clear();
    const QString downloaded = location.toLocalFile();
    const qint64 size = QFileInfo(downloaded).size();
    // QFileInfo gives 0 for a file that is not there, and such a size must not be remembered as
    // the package's.
    if (size > 0)
        dependencies_.infoCache->setSize(quint64(size), sourceURL, softwareComponent_->packageIdentifier(),
                                         softwareComponent_->version());
    const QString signature = downloaded + SignatureSuffix;
    const QString folder = destinationFolderURL_.toLocalFile();
    // A name already taken in the folder gets a number, so an earlier package is not replaced and
    // the rename below finds its target free.
    const QString target =
        TVKDownloadFileNames::nextFreePath(folder, QFileInfo(downloaded).fileName(), TVKDownloadFileNames::NumberStyle::Spaced);
    QString failure;
    if (!makePrivateFolder(folder, &failure)) {
        TVKLog(LogLevel::Error,
               "[TVKSoftwareComponentInstaller] - Unable to create target directory to move downloaded file. %@",
               failure.isEmpty() ? QStringLiteral("[nil]") : failure);
        reportError(POSIXError::make(EIO, failure));
    } else if (QFile source(downloaded); !source.rename(target)) {
        // (Across file systems the file is copied, then removed.)
        const Error error = POSIXError::make(EIO, source.errorString());
        TVKLog(LogLevel::Error, "[TVKSoftwareComponentInstaller] - Unable to move downloaded file. %@", error.toString());
        reportError(error);
    } else {
        // The package's name was free in its folder; a signature left there under it is not its own.
        const QString targetSignature = target + SignatureSuffix;
        // QFile::rename does not overwrite, so a leftover has to go first. The link test is needed
        // because exists() follows links and says no for one whose target is missing.
        if (QFileInfo(targetSignature).exists() || QFileInfo(targetSignature).isSymLink())
            (void)QFile::remove(targetSignature);
        // Package and signature arrive together or not at all: if the signature cannot follow, the
        // moved package is removed again, since the constructor takes no cached package without
        // one.
        if (QFile moved(signature); !moved.rename(targetSignature)) {
            const Error error = POSIXError::make(EIO, moved.errorString());
            TVKLog(LogLevel::Error, "[TVKSoftwareComponentInstaller] - Unable to move the downloaded signature. %@",
                   error.toString());
            (void)QFile::remove(target);
            reportError(error);
        } else {
            dropDownload();
            finishDownloading(target);
        }
    }
    (void)QFile::remove(signature);
    // Comes after the signature is gone, because the download's folder is removed only when it is
    // empty. After a successful move this is all that is left to do.
    removeDownloadedFile(location);
}

// Starts the check of one source's file. An earlier check is dropped without its verdict being
// called, then the path, the source and the verdict are stored for the steps that follow, which
// run as the signature download and the checker report back.
void TVKSoftwareComponentInstaller::checkDownloadedPackage(const QUrl &location, const QUrl &sourceURL,
                                                           TVKFileDownload::FileCheckVerdict verdict) {
    discardCheck();
    checkedPackagePath_ = location.toLocalFile();
    checkedSourceURL_ = sourceURL;
    checkVerdict_ = std::move(verdict);
    startSignatureDownload();
}

void TVKSoftwareComponentInstaller::startSignatureDownload() {
    // From the source that delivered the file, and from no other: another source's signature
    // says nothing of this file, and a source that cannot give it fails like one whose file is
    // bad.
    signatureDownload_ = TVKFileDownload::make(
        {signatureURLForPackageURL(checkedSourceURL_)}, QUrl::fromLocalFile(makeDownloadFolderPath()), this);
    // Even with no download to wait for, the verdict has to be given, or the package's download
    // would go on waiting for it.
    if (!signatureDownload_) {
        signatureDownloadDidFail(Error::make(TVKFileDownloadTask::ErrorDomain,
                                             TVKFileDownloadTask::DownloadFailedError,
                                             QStringLiteral("The package has no signature source")));
        return;
    }
    if (dependencies_.taskFactory)
        signatureDownload_->setTaskFactory(dependencies_.taskFactory);
    signatureDownload_->start();
}

void TVKSoftwareComponentInstaller::signatureDownloadDidFinish(const QUrl &location) {
    const QString downloaded = location.toLocalFile();
    // The file on disk is measured once more, whatever was announced or reported on the way. An
    // empty path means that no package is waiting for this signature.
    if (checkedPackagePath_.isEmpty() || quint64(QFileInfo(downloaded).size()) > MaxSignatureBytes) {
        removeDownloadedFile(location);
        signatureDownloadDidFail(
            Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                        QStringLiteral("The signature is larger than %1 bytes").arg(MaxSignatureBytes)));
        return;
    }
    // The signature goes beside the package under the same name plus SignatureSuffix. The checker
    // is given only the package's path, and fileDownloadDidFinish later looks for the signature at
    // this place.
    const QString target = checkedPackagePath_ + SignatureSuffix;
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        (void)QFile::remove(target);
    if (QFile source(downloaded); !source.rename(target)) {
        const Error error = POSIXError::make(EIO, source.errorString());
        TVKLog(LogLevel::Error,
               "[TVKSoftwareComponentInstaller] - Unable to move the downloaded signature. %@",
               error.toString());
        removeDownloadedFile(location);
        signatureDownloadDidFail(error);
        return;
    }
    // The file itself has moved away, so this clears only its emptied folder.
    removeDownloadedFile(location);
    retireSignatureDownload();
    verifyCheckedPackage();
}

// Gives the verdict at once when no signature requirement is set; otherwise the checker decides
// and the verdict follows from its completion.
void TVKSoftwareComponentInstaller::verifyCheckedPackage() {
    if (!dependencies_.packageSignature) {
        giveVerdict(std::nullopt);
        return;
    }
    // The path is copied because the member may name another package, or none, by the time the
    // completion runs.
    const QString path = checkedPackagePath_;
    auto *checker = new TVKPackageSignatureChecker(path, dependencies_.packageSignature->signingOrigin,
                                                   dependencies_.packageSignature->trust, this);
    signatureChecker_ = checker;
    checker->checkSignatureWithCompletion([this, checker, path](bool verdict) {
        const std::optional<Error> rejection = checker->rejection();
        checker->deleteLater();
        // A newer check may have put its own checker here, which must stay.
        if (signatureChecker_ == checker)
            signatureChecker_ = nullptr;
        // A result for a check that was discarded or replaced is dropped: the stored verdict no
        // longer belongs to this file.
        if (path != checkedPackagePath_)
            return;
        if (verdict) {
            giveVerdict(std::nullopt);
            return;
        }
        TVKLog(LogLevel::Error, "[TVKSoftwareComponentInstaller] - %@ failed its signature check: %@",
               softwareComponent_->packageIdentifier(), rejection ? rejection->toString() : QStringLiteral("[nil]"));
        (void)QFile::remove(path + SignatureSuffix);
        const QUrl source = checkedSourceURL_;
        // A user name or password in the source's address is kept out of the message. The
        // checker's own reason travels along as the underlying error.
        Error failure = Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                                    QStringLiteral("The package from %1 failed its signature check")
                                        .arg(source.toString(QUrl::RemoveUserInfo)));
        if (rejection)
            failure.setUnderlyingError(*rejection);
        giveVerdict(failure);
    });
}

void TVKSoftwareComponentInstaller::signatureDownloadDidFail(const Error &underlying) {
    TVKLog(LogLevel::Error, "[TVKSoftwareComponentInstaller] - No signature for %@: %@",
           softwareComponent_->packageIdentifier(), underlying.toString());
    // Retired before the verdict is given, as the verdict may lead straight to the next source and
    // its own signature download.
    retireSignatureDownload();
    if (!checkedPackagePath_.isEmpty())
        (void)QFile::remove(checkedPackagePath_ + SignatureSuffix);
    giveVerdict(Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                            QStringLiteral("The signature of the package %1 could not be downloaded from %2")
                                .arg(softwareComponent_->packageIdentifier(),
                                     checkedSourceURL_.toString(QUrl::RemoveUserInfo)),
                            underlying));
}

void TVKSoftwareComponentInstaller::giveVerdict(const std::optional<Error> &failure) {
    // Taken out of the member before it is called, so it runs once at most and a new check started
    // from inside it can store its own verdict. The member is set to null explicitly because a
    // moved-from std::function has no defined content.
    TVKFileDownload::FileCheckVerdict verdict = std::move(checkVerdict_);
    checkVerdict_ = nullptr;
    // A refused file is deleted by the download; an accepted one is moved into place.
    if (failure)
        checkedPackagePath_.clear();
    if (verdict)
        verdict(failure);
}

// The member is null at once, so a late report no longer matches it, while the object lives on in
// the run loop's block. The shared_ptr is there because the block has to be copyable, which a
// unique_ptr would prevent.
void TVKSoftwareComponentInstaller::retireSignatureDownload() {
    if (!signatureDownload_)
        return;
    // It may be the one reporting right now: it ends after its report has returned.
    std::shared_ptr<TVKFileDownload> retired(signatureDownload_.release());
    retired->setDelegate(nullptr);
    retired->cancel();
    RunLoop::current()->perform([retired] {});
}

// Ends a check without calling its verdict, for use when the download behind it is going away too
// or a new check begins. It deletes the signature laid beside the package but leaves the package
// itself to its download.
void TVKSoftwareComponentInstaller::discardCheck() {
    retireSignatureDownload();
    if (signatureChecker_) {
        signatureChecker_->cancel();
        signatureChecker_->deleteLater();
        signatureChecker_ = nullptr;
    }
    checkVerdict_ = nullptr;
    if (checkedPackagePath_.isEmpty())
        return;
    (void)QFile::remove(checkedPackagePath_ + SignatureSuffix);
    checkedPackagePath_.clear();
}

// The package path is set at once, but the state and the delegate's report wait for the timer.
// Until it fires, cancelDownloading can still hold the report back.
void TVKSoftwareComponentInstaller::finishDownloading(const QString &packagePath) {
    downloadedPackageURL_ = QUrl::fromLocalFile(packagePath);
    packagePath_ = packagePath;
    if (instalationRequired_)
        dependencies_.downloadCache->addDownloadedFile(packagePath, *softwareComponent_);
    downloadedReportTimer_ = new QTimer(this);
    downloadedReportTimer_->setSingleShot(true);
    connect(downloadedReportTimer_, &QTimer::timeout, this, [this] {
        // Cleared before the delegate is called, so that a cancel made from inside that call finds
        // no timer to stop.
        downloadedReportTimer_->deleteLater();
        downloadedReportTimer_ = nullptr;
        setState(Downloaded);
        if (delegate_)
            delegate_->componentInstallerDidFinishDownloading(*this);
    });
    downloadedReportTimer_->start(dependencies_.downloadedReportDelay);
}

void TVKSoftwareComponentInstaller::removeDownloadedFile(const QUrl &location) {
    const QFileInfo file(location.toLocalFile());
    if (file.exists() && file.isFile() && !QFile::remove(file.filePath()))
        TVKLog(LogLevel::Error, "[TVKSoftwareComponentInstaller] - Unable to remove downloaded file %@",
               location.toString());
    QDir folder(file.absolutePath());
    // Hidden and system entries count as content, so a folder that still holds any of them stays.
    if (folder.exists() && folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        folder.rmdir(folder.absolutePath());
}

// Called for each source that fails. Returning early leaves the download to go on with its next
// source; the last source leads either to a retry without the measured size or to the final
// failure.
void TVKSoftwareComponentInstaller::fileDownloadDidFail(TVKFileDownload &download, const std::optional<Error> &error,
                                                        int sourceIndex, bool &) {
    if (&download == signatureDownload_.get()) {
        // Its one source failed: so does the source of the package it belongs to.
        signatureDownloadDidFail(error.value_or(Error::make(TVKFileDownloadTask::ErrorDomain,
                                                            TVKFileDownloadTask::DownloadFailedError,
                                                            QStringLiteral("The download failed"))));
        return;
    }
    if (!error || !TVKFileDownload::isSizeMismatch(*error))
        sizeFailuresOnly_ = false;
    stopFreeSpaceMonitoring();
    const quint64 received = bytesDownloaded_;
    setBytesDownloaded(0);
    // The received count was just set back to 0, so the whole file is asked for again: after 600
    // of 900 MB, the next source needs 900 MB plus the margin. This comes before the scheme is
    // judged, so that a full disk is not blamed on it.
    if (received > 0 && !isEnoughFreeSpace()) {
        reportNotEnoughSpace();
        return;
    }
    // A file of another size than measured is no fault of the scheme that carried it: the scheme
    // stays for the next component.
    const bool schemeFailed = !error || !TVKFileDownload::isSizeMismatch(*error);
    if (!fallbackURLSchemes_.isEmpty() && !supportedFallbackURLSchemes_.isEmpty() && schemeFailed) {
        TVKLog(LogLevel::Debug, "[TVKSoftwareComponentInstaller] - Download failed with error: %@",
               error ? error->toString() : QStringLiteral("[nil]"));
        const QString scheme = download.URLs().value(sourceIndex).scheme();
        for (qsizetype i = 0; i < supportedFallbackURLSchemes_.size(); ++i) {
            if (supportedFallbackURLSchemes_[i].compare(scheme, Qt::CaseInsensitive) == 0) {
                TVKLog(LogLevel::Debug, "Remove failed fallback scheme from supported ones. {failed=%@}",
                       supportedFallbackURLSchemes_[i]);
                supportedFallbackURLSchemes_.removeAt(i);
                break;
            }
        }
    }
    // With three URLs, the failures of index 0 and 1 end here and only that of index 2 goes
    // further. The totals are cleared because the next source announces its own.
    if (sourceIndex + 1 < download.URLs().size()) {
        setTotalBytes(0);
        setBytesDownloaded(0);
        // The next source is watched as the first was, as its bytes come.
        startFreeSpaceMonitoring(false);
        return;
    }
    // The retry runs with an expected size of 0, so this condition cannot hold a second time and
    // the sources are not tried without end.
    if (sizeFailuresOnly_ && download.expectedSize() > 0 && retryWithoutMeasuredSize())
        return;
    const Error failure = error.value_or(Error::make(TVKFileDownloadTask::ErrorDomain,
                                                     TVKFileDownloadTask::DownloadFailedError,
                                                     QStringLiteral("The download failed")));
    cancelDownloading(true);
    if (delegate_)
        delegate_->componentInstallerDidFailToDownoadWithError(*this, failure);
}

bool TVKSoftwareComponentInstaller::retryWithoutMeasuredSize() {
    // Every source served a file of another size than the one the listing measured (one host's
    // answer to a size request, kept for the life of the process): it is that measurement that is
    // in doubt. It goes, so that the next listing measures again.
    const QString identifier = softwareComponent_->packageIdentifier();
    const QString version = softwareComponent_->version();
    const auto info = dependencies_.infoCache->componentInfoForIdentifier(identifier, version);
    // Passes back the download URL already known for this version, or none, while the size is
    // withdrawn.
    dependencies_.infoCache->setSize(std::nullopt, info ? info->downloadURL : std::nullopt, identifier, version);
    TVKLog(LogLevel::Error, "[TVKSoftwareComponentInstaller] - No source of %@ has its measured size %llu",
           identifier, fileDownload_ ? fileDownload_->expectedSize() : 0);
    // With the maker's signature required, the sources are tried once more, each at the length it
    // announces itself, and the signature decides. A body cut short is still never taken: a
    // source that announced its length is held to it by its stream and by the size check, and
    // whatever the body, the detached signature covers every byte of the file, so a file that
    // lacks any of them fails its check. Without a required signature the measured size was the
    // only check of a whole file, and the download fails.
    if (!dependencies_.packageSignature)
        return false;
    // The old download is still reporting its failure. Simply assigning a new one over it would
    // destroy it in the middle of its own call.
    dropDownload();
    startPackageDownload(0);
    return fileDownload_ != nullptr;
}

void TVKSoftwareComponentInstaller::reportError(const Error &underlying) {
    // The delegate gets an error of the download domain with the same description; the system's
    // error stays reachable beneath it.
    const Error error = Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                                    underlying.localizedDescription(), underlying);
    cancelDownloading(true);
    if (delegate_)
        delegate_->componentInstallerDidFailToDownoadWithError(*this, error);
}

// Unlike discardCheck, this leaves the stored verdict and the signature file alone, so
// cancelDownloading calls both. Afterwards both members are null and a new download can be
// assigned.
void TVKSoftwareComponentInstaller::dropDownload() {
    for (auto *download : {&fileDownload_, &signatureDownload_}) {
        if (!*download)
            continue;
        // The download may be the one reporting right now: it ends after its report has returned.
        std::shared_ptr<TVKFileDownload> retired(download->release());
        retired->setDelegate(nullptr);
        retired->cancel();
        RunLoop::current()->perform([retired] {});
    }
}

void TVKSoftwareComponentInstaller::cancelDownloading(bool withError) {
    stopFreeSpaceMonitoring();
    // In other states only the free space watch is stopped. Downloaded is included, so a package
    // that is ready can still be given up before its installation is pending.
    if (state_ != Connecting && state_ != Downloading && state_ != Downloaded)
        return;
    dropDownload();
    discardCheck();
    // The package path is not cleared: after a cancel to Idle, a package already moved into place
    // is reported at once by the next start.
    setState(withError ? Failed : Idle);
    if (downloadedReportTimer_) {
        downloadedReportTimer_->stop();
        downloadedReportTimer_->deleteLater();
        downloadedReportTimer_ = nullptr;
    }
}

// Sets the state without looking at the earlier one, so the caller must wait for Downloaded, when
// packagePath_ is known to be set.
void TVKSoftwareComponentInstaller::markInstallationPending() {
    setState(WaitingForInstallation);
}

void TVKSoftwareComponentInstaller::abandonInstallation() {
    if (state_ == Installed || state_ == Failed)
        return;
    cancelDownloading(true);
    // cancelDownloading changes the state only while connecting, downloading or downloaded; this
    // covers the rest, such as Idle or WaitingForInstallation. The delegate is not told.
    setState(Failed);
}

bool TVKSoftwareComponentInstaller::addTaskToPackageRunner(TVKInstallationPackageRunner &runner) {
    if (state_ != WaitingForInstallation)
        return false;
    // The installer passes itself as the task's delegate and stays so until the runner reports the
    // end or an error, when it asks to be removed.
    return runner.addInstallationTask(packagePath_, shared_from_this());
}

void TVKSoftwareComponentInstaller::installationPackageRunnerDidStart(TVKInstallationPackageRunner &) {
    setState(Installing);
}

void TVKSoftwareComponentInstaller::installationPackageRunnerDidReportProgress(TVKInstallationPackageRunner &,
                                                                               float percent) {
    // Percent becomes a fraction, so 50 gives 0.5; a repeated value emits nothing.
    const double progress = double(percent) / 100.0;
    if (installationProgress_ == progress)
        return;
    installationProgress_ = progress;
    emit installationProgressChanged(progress);
}

void TVKSoftwareComponentInstaller::installationPackageRunnerDidFinish(TVKInstallationPackageRunner &runner) {
    setState(Installed);
    dropDownload();
    // The installer leaves the runner before its own delegate hears of the end, so the delegate is
    // free to act on both.
    runner.removeDelegate(shared_from_this());
    if (delegate_)
        delegate_->componentInstallerDidFinishInstalling(*this);
}

void TVKSoftwareComponentInstaller::installationPackageRunnerDidReportError(TVKInstallationPackageRunner &runner,
                                                                            const Error &error) {
    setState(Failed);
    runner.removeDelegate(shared_from_this());
    if (delegate_)
        delegate_->componentInstallerDidFailToInstallWithError(*this, error);
    dropDownload();
}

} // namespace pravon
