/*
 * Works through a queue whose head is the component in progress; the callbacks read it there, and
 * handleFirstComponentFinished() alone takes it off in the normal course. A valid installed bundle
 * is reported at once. Otherwise a download starts, its file check moves and unpacks the archive,
 * and zipUnarchiverDidFinish() installs and checks the bundle and gives the verdict the download
 * is waiting for. archivePath_, pendingVerdict_ and checkedBundle_ carry the state between these
 * steps. A delivered or failed download then ends in handleFirstComponentFinished(), which reports
 * the item and starts the next component.
 */
#include "software/reminders/TVKRemindersLoader.h"

#include "base/core/TVKFallbackURLs.h"
#include "base/logging/TVKLog.h"
#include "devicekit/url/VKUUID.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserFolders.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "software/tools/TVKBundleChecker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace pravon {

namespace {

QString freshUUIDString() {
    const std::optional<VKUUID> uuid = VKUUID::uniqueUUID();
    return uuid ? uuid->stringRepresentation() : QString();
}

// The result serves as a folder name, so a bundle identifier that is empty, contains a slash or
// begins with a dot gives way to the application name, and an empty application name to "pravon".
QString applicationIdentifier() {
    QString identifier = Bundle::mainBundle().bundleIdentifier();
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')) ||
        identifier.startsWith(QLatin1Char('.')))
        identifier = QCoreApplication::applicationName();
    return identifier.isEmpty() ? QStringLiteral("pravon") : identifier;
}

// A folder name made of outside values (the listing's identifier and version) must stay one
// name: no separator, no "." or ".." and nothing hidden.
bool isSinglePathComponent(const QString &name) {
    // A NUL cannot be part of a file name on the platform, so it is refused along with the slash.
    // The test for a leading dot covers ".", ".." and hidden names together.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           !name.startsWith(QLatin1Char('.'));
}

bool removeBundleFolder(const QString &path) {
    const QFileInfo info(path);
    // isDir() follows symbolic links, so the link test has to come first: a link is removed
    // itself, and the folder it points to keeps its content.
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

} // namespace

TVKZipUnarchiver::Limits TVKRemindersLoader::defaultLimits() {
    TVKZipUnarchiver::Limits limits;
    // A shift by 20 multiplies by 1,048,576, so one entry may unpack to 64 MiB (67,108,864 bytes)
    // and the whole package to 256 MiB, which four entries of full size already reach.
    limits.maxEntryBytes = qint64(64) << 20;
    limits.maxTotalBytes = qint64(256) << 20;
    limits.maxEntries = 10000;
    return limits;
}

TVKRemindersLoader::TVKRemindersLoader(QList<std::shared_ptr<const ITVKSoftwareComponent>> components,
                                       Configuration configuration)
    : components_(std::move(components)), configuration_(std::move(configuration)) {
    // Worked out once, so the folder stays the same for the life of the loader even if the user's
    // locale changes.
    baseFolderPath_ = configuration_.baseFolderPath.isEmpty() ? baseFolderPathForLocale(configuration_.locale)
                                                              : configuration_.baseFolderPath;
}

TVKRemindersLoader::~TVKRemindersLoader() {
    delegate_ = nullptr;
    cancelLoading();
    // A download or unarchiver that reported last is dropped already; nothing else is left.
    dropDownload();
    dropUnarchiver();
}

QString TVKRemindersLoader::baseFolderPathForLocale(const QLocale &locale) {
    QString caches = UserFolders::cachesFolder(applicationIdentifier());
    if (caches.isEmpty()) {
        const Result<QString> temporary = UserFolders::temporaryFolder();
        caches =
            QDir(temporary.ok() ? temporary.value() : QDir::tempPath()).filePath(applicationIdentifier());
    }
    // A missing code stays empty here, with no default put in its place: Austrian German gives
    // "Reminders_at_de", while the C locale gives "Reminders__".
    const QString language =
        locale.language() == QLocale::C ? QString() : QLocale::languageToCode(locale.language());
    const QString country = locale.territory() == QLocale::AnyTerritory
                                ? QString()
                                : QLocale::territoryToCode(locale.territory());
    return QDir(caches).filePath(
        QStringLiteral("Reminders_%1_%2").arg(country.toLower(), language.toLower()));
}

QStringList TVKRemindersLoader::supportedURLSchemes() const {
    return TVKFallbackURLs::supportedFallbackSchemes();
}

TVKSoftwareDownloadCache &TVKRemindersLoader::downloadCache() const {
    return configuration_.downloadCache ? *configuration_.downloadCache
                                        : TVKSoftwareDownloadCache::defaultCache();
}

QString TVKRemindersLoader::componentFolder(const ITVKSoftwareComponent &component) const {
    // Identifier "com.example.app" and version "2.1" give "com.example.app_2.1". Both values go
    // into a single arg() call, so a "%2" inside the identifier is not replaced in turn.
    const QString name = QStringLiteral("%1_%2").arg(component.packageIdentifier(), component.version());
    // Each part is tested by itself, and a refused one gives an empty path, which the callers take
    // to mean that the component can have no content.
    if (!isSinglePathComponent(component.packageIdentifier()) || !isSinglePathComponent(component.version()))
        return {};
    return QDir(baseFolderPath_).filePath(name);
}

QString TVKRemindersLoader::contentBundlePath(const ITVKSoftwareComponent &component) const {
    const QString folder = componentFolder(component);
    // The empty path is passed on as it is; joined with the bundle's name it would point into the
    // current directory.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(ContentBundleName);
}

// Each call makes a new UUID and so names another folder. A caller that needs the path more than
// once has to keep the result.
QUrl TVKRemindersLoader::fileDownloadFolderURL() const {
    return QUrl::fromLocalFile(QDir(QDir(downloadCache().tempFolderPath()).filePath(DownloadsFolderName))
                                   .filePath(freshUUIDString()));
}

QUrl TVKRemindersLoader::reminderInstallationsFolderURL() const {
    return QUrl::fromLocalFile(QDir(QDir(downloadCache().tempFolderPath()).filePath(InstallationsFolderName))
                                   .filePath(freshUUIDString()));
}

bool TVKRemindersLoader::isResourceValidAtPath(const QString &path, const ITVKSoftwareComponent &component,
                                               const QString &signingOrigin, const TVKSignatureTrust &trust) {
    // Without an origin to hold it to, no signature is the maker's.
    if (signingOrigin.isEmpty())
        return false;
    // The signature is checked first, and the identifier and version are compared only when it
    // holds.
    return TVKBundleChecker::checkSignatureForBundleAtPath(path, trust, signingOrigin) ==
               TVKBundleChecker::Valid &&
           TVKBundleChecker::checkCorrectnessOfBundleID(component.packageIdentifier(), component.version(),
                                                        path);
}

bool TVKRemindersLoader::isResourceValidAtPath(const QString &path,
                                               const ITVKSoftwareComponent &component) const {
    return isResourceValidAtPath(path, component, configuration_.signingOrigin, configuration_.trust);
}

void TVKRemindersLoader::startLoading() {
    if (loading_ || components_.isEmpty())
        return;
    // Set before the first component is handled, because a component that needs no download is
    // reported before this method returns, and handleFirstComponentFinished() takes a false
    // loading_ for a cancellation. The queue is a copy, so components_ stays whole for a later
    // start.
    loading_ = true;
    componentsQueue_ = components_;
    loadFirstComponent();
}

void TVKRemindersLoader::cancelLoading() {
    if (!loading_)
        return;
    // The waiting verdict is discarded without being called, since the download it belongs to is
    // cancelled just below.
    pendingVerdict_ = {};
    checkedBundle_.clear();
    dropDownload();
    dropUnarchiver();
    // The archive goes only after the unarchiver reading it has been detached and cancelled. The
    // exchange empties the member, so the path is not deleted a second time.
    if (!archivePath_.isEmpty())
        downloadCache().deleteFileAtPath(std::exchange(archivePath_, QString()));
    componentsQueue_.clear();
    loading_ = false;
}

// Needs a queue that is not empty. Components with a valid copy or without a download are finished
// within this call, which then comes back here for the next one through
// handleFirstComponentFinished().
void TVKRemindersLoader::loadFirstComponent() {
    const std::shared_ptr<const ITVKSoftwareComponent> component = componentsQueue_.first();
    const QString bundlePath = contentBundlePath(*component);
    if (bundlePath.isEmpty()) {
        TVKLog(LogLevel::Debug, "RemindersLoader - No resources for %@", component->packageIdentifier());
        handleFirstComponentFinished(QString());
        return;
    }
    const QFileInfo bundle(bundlePath);
    // A symbolic link in the bundle's place is not accepted as an installed copy, even if it leads
    // to a folder.
    if (bundle.isDir() && !bundle.isSymLink()) {
        if (isResourceValidAtPath(bundlePath, *component)) {
            TVKLog(LogLevel::Debug, "RemindersLoader - Component exists in %@", bundlePath);
            handleFirstComponentFinished(bundlePath);
            return;
        }
        TVKLog(LogLevel::Debug, "RemindersLoader - Component is corrupted in %@", bundlePath);
        // The invalid copy is removed before the download URL is looked at, so a component without
        // a URL loses it too and is reported without content.
        removeBundleFolder(bundlePath);
    }
    if (component->downloadURL().isEmpty()) {
        TVKLog(LogLevel::Debug, "RemindersLoader - No resources for %@", component->packageIdentifier());
        handleFirstComponentFinished(QString());
        return;
    }
    TVKLog(LogLevel::Debug, "RemindersLoader - Loading component to %@", bundlePath);
    download_ = TVKFileDownload::make(
        TVKFallbackURLs::URLsByUsingFallbackSchemes(component->downloadURL(), supportedURLSchemes()),
        fileDownloadFolderURL(), this);
    if (!download_) {
        handleFirstComponentFinished(QString());
        return;
    }
    if (configuration_.taskFactory)
        download_->setTaskFactory(configuration_.taskFactory);
    // Each source's archive is checked (its listed size, then its content) before it counts: a
    // source that gives a short or broken archive fails, and the next source is tried.
    download_->setExpectedSize(component->size());
    download_->setFileCheck([this](const QUrl &location, const QUrl &, TVKFileDownload::FileCheckVerdict verdict) {
        checkDownloadedArchive(location, std::move(verdict));
    });
    // Started last, so that the task factory, the listed size and the file check are in place
    // before the first source is asked.
    download_->start();
}

void TVKRemindersLoader::fileDownloadDidCreateDestination(TVKFileDownload &, const QUrl &fileURL,
                                                          const QUrl &) {
    const QFileInfo destination(fileURL.toLocalFile());
    if (!destination.exists() || destination.isDir())
        return;
    // absolutePath() is the folder that holds the file, so it is the folder that gets mode 0700,
    // not the file. A failure is only logged, and the download goes on.
    const QByteArray folder = QFile::encodeName(destination.absolutePath());
    if (::chmod(folder.constData(), S_IRWXU) != 0)
        TVKLog(LogLevel::Error, "[TVKRemindersLoader] - Unable to set S_IRWXU permissions for %@",
               fileURL.toString());
}

void TVKRemindersLoader::fileDownloadDidFail(TVKFileDownload &download, const std::optional<Error> &,
                                             int sourceIndex, bool &) {
    // The index counts from zero: with three URLs, failures at 0 and 1 return here, and the one at
    // 2 (2 + 1 = 3) ends the component without content.
    if (sourceIndex + 1 < download.URLs().size())
        return; // the download tries the next source
    TVKLog(LogLevel::Debug, "RemindersLoader - Error download from %@",
           download.URLs().value(sourceIndex).toString(QUrl::RemoveUserInfo));
    // Dropped before the report, because handleFirstComponentFinished() may at once store the next
    // component's download in the same member.
    dropDownload();
    handleFirstComponentFinished(QString());
}

// Each way through must lead to one call of the verdict, since the download waits for it: a failed
// preparation refuses here, and otherwise the verdict is stored for zipUnarchiverDidFinish().
void TVKRemindersLoader::checkDownloadedArchive(const QUrl &location, TVKFileDownload::FileCheckVerdict verdict) {
    const std::shared_ptr<const ITVKSoftwareComponent> component = componentsQueue_.first();
    const QString downloaded = location.toLocalFile();
    const auto refuse = [&verdict](const QString &why) {
        verdict(Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError, why));
    };

    // Kept in a variable because a second call would name a different folder.
    const QString installationFolder = reminderInstallationsFolderURL().toLocalFile();
    const QString archive = QDir(installationFolder).filePath(QFileInfo(downloaded).fileName());
    QString failure;
    // The steps run in order, and the first that fails sets the reason and skips the rest: a
    // private folder, the archive moved into it, then the component's folder to unpack into.
    if (!QDir().mkpath(installationFolder) ||
        !QFile::setPermissions(installationFolder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        TVKLog(LogLevel::Error,
               "[TVKRemindersLoader] - Unable to create target directory to move downloaded file. %@",
               QStringLiteral("[nil]"));
        failure = QStringLiteral("no folder for the reminder package");
    } else if (!QFile::rename(downloaded, archive)) {
        TVKLog(LogLevel::Error, "[TVKRemindersLoader] - Unable to move downloaded file. %@",
               QStringLiteral("%1 to %2").arg(downloaded, archive));
        failure = QStringLiteral("the reminder package could not be moved");
    } else if (!QDir().mkpath(componentFolder(*component))) {
        TVKLog(LogLevel::Error, "[TVKRemindersLoader] - Unable to create directory for unarhived content. %@",
               componentFolder(*component));
        failure = QStringLiteral("no folder for the reminder's content");
    }
    if (!failure.isEmpty()) {
        // The archive is in the new folder only if the move succeeded and the last step failed;
        // before that, there is just the folder itself to remove.
        if (QFileInfo::exists(archive))
            downloadCache().deleteFileAtPath(archive);
        else if (QDir(installationFolder).exists())
            QDir(installationFolder).removeRecursively();
        refuse(failure);
        return;
    }
    // The source's archive counts once its content has been unpacked and found valid; the
    // verdict waits for the unpacking.
    TVKLog(LogLevel::Debug, "TVKRemindersLoader] - Unarchiving %@", archive);
    // The path and the verdict are stored before unpacking starts, because
    // zipUnarchiverDidFinish() takes both from the members and cancelLoading() needs the path to
    // delete the archive.
    archivePath_ = archive;
    pendingVerdict_ = std::move(verdict);
    unarchiver_ = std::make_unique<TVKZipUnarchiver>(archive, componentFolder(*component));
    unarchiver_->setLimits(configuration_.limits);
    unarchiver_->setDelegate(this);
    unarchiver_->startUnarchiving();
}

void TVKRemindersLoader::fileDownloadDidFinish(TVKFileDownload &, const QUrl &, const QUrl &location) {
    // The archive passed its check: its content is in place (checkedBundle_).
    const QString downloaded = location.toLocalFile();
    dropDownload();
    // The file check has moved the archive away from this place, so normally no file is left here
    // and this only clears up a remainder.
    const QFileInfo left(downloaded);
    if (left.exists() && !left.isDir()) {
        if (!QFile::remove(downloaded))
            TVKLog(LogLevel::Error, "[TVKRemindersLoader] - Unable to delete downloaded file %@",
                   location.toString());
    }
    // The download's own folder goes with it (the download folder itself stays).
    QDir().rmdir(QFileInfo(downloaded).absolutePath());
    // The exchange empties checkedBundle_, so the path cannot be carried over to the next
    // component.
    handleFirstComponentFinished(std::exchange(checkedBundle_, QString()));
}

void TVKRemindersLoader::zipUnarchiverDidFinish(TVKZipUnarchiver *, const std::optional<Error> &error) {
    const std::shared_ptr<const ITVKSoftwareComponent> component = componentsQueue_.first();
    // Both members are emptied before the verdict is given, because a refusal can lead to the next
    // source's archive, whose check fills them again.
    const QString archive = std::exchange(archivePath_, QString());
    const TVKFileDownload::FileCheckVerdict verdict = std::exchange(pendingVerdict_, {});
    downloadCache().deleteFileAtPath(archive);
    if (QFileInfo::exists(archive))
        TVKLog(LogLevel::Error, "[TVKRemindersLoader] - Unable to delete reminder archive %@", archive);

    QString found;
    // After an error the folder is not searched, so a partly unpacked bundle is not picked up.
    if (!error) {
        QDir folder(componentFolder(*component));
        QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const QFileInfo &entry) {
                                         return entry.suffix().toLower() != QLatin1String("bundle");
                                     }),
                      entries.end());
        // Sorting makes the choice independent of the order in which the folder is listed: of
        // "B.bundle" and "a.bundle", the second is taken.
        std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return a.filePath().compare(b.filePath(), Qt::CaseInsensitive) < 0;
        });
        if (!entries.isEmpty())
            found = entries.first().filePath();
    } else {
        TVKLog(LogLevel::Debug, "RemindersLoader - unarchiving of %@ stopped: %@", archive,
               error->toString());
    }
    // Dropped before a verdict is given, so that the check of a next source finds the member free
    // for its own unarchiver.
    dropUnarchiver();

    // A refused source's archive goes, and the download tries the next source (or ends).
    const auto refuse = [&verdict](const QString &why) {
        if (verdict)
            verdict(Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError, why));
    };
    if (found.isEmpty()) {
        TVKLog(LogLevel::Debug, "RemindersLoader - unarchiving failed");
        refuse(error ? error->toString() : QStringLiteral("the reminder package holds no bundle"));
        return;
    }
    const QString contentBundle = contentBundlePath(*component);
    TVKLog(LogLevel::Debug, "RemindersLoader - Setting up %@", contentBundle);
    // A package holding "Foo.bundle" has it renamed to "Content.bundle", the only name
    // loadFirstComponent() looks for on a later run. If the rename fails, the bundle is checked
    // and used under the name it came with.
    QString candidate = found;
    if (QFileInfo(found).absoluteFilePath() != QFileInfo(contentBundle).absoluteFilePath() &&
        QDir().rename(found, contentBundle))
        candidate = contentBundle;
    if (isResourceValidAtPath(candidate, *component)) {
        // Stored before the verdict, because accepting the archive lets the download finish, and
        // fileDownloadDidFinish() reads the path from here.
        checkedBundle_ = candidate;
        if (verdict)
            verdict(std::nullopt);
        return;
    }
    TVKLog(LogLevel::Debug, "RemindersLoader - Component is corrupted in %@", candidate);
    // Left in place, the refused bundle could be found again among the entries when the next
    // source's archive has been unpacked into the same folder.
    removeBundleFolder(candidate);
    refuse(QStringLiteral("the reminder package's content is not valid"));
}

void TVKRemindersLoader::handleFirstComponentFinished(const QString &path) {
    if (componentsQueue_.isEmpty())
        return;
    // Taken off the queue before the delegate is called, so that "more" tells whether others
    // follow: three components give true, true and false. loading_ is still true during the last
    // report, so a startLoading() made from within it is ignored.
    const std::shared_ptr<const ITVKSoftwareComponent> component = componentsQueue_.takeFirst();
    const bool more = !componentsQueue_.isEmpty();
    if (delegate_) {
        // The weak pointer is a local copy, so it can be tested even after the delegate has
        // destroyed the loader. It has to be tested before loading_, which is a member and gone by
        // then.
        const std::weak_ptr<int> alive = alive_;
        delegate_->remindersLoader(*this, std::make_shared<TVKReminderItem>(component, path), more);
        if (alive.expired() || !loading_)
            return; // the delegate let the loader go, or cancelled it
    }
    if (more)
        loadFirstComponent();
    else
        loading_ = false;
}

void TVKRemindersLoader::dropDownload() {
    if (!download_)
        return;
    // The download may be the one reporting right now: it ends after its report has returned.
    std::shared_ptr<TVKFileDownload> retired(download_.release());
    // Detached before the cancel, so that nothing the cancel may report comes back here and is
    // taken for the result of the current component.
    retired->setDelegate(nullptr);
    retired->cancel();
    RunLoop::current()->perform([retired] {});
}

void TVKRemindersLoader::dropUnarchiver() {
    if (!unarchiver_)
        return;
    // Releasing the pointer empties the member at once, while the object itself lives on until the
    // event loop deletes it.
    TVKZipUnarchiver *retired = unarchiver_.release();
    retired->setDelegate(nullptr);
    retired->cancel();
    // It may be the one reporting right now: it goes once its report has returned.
    retired->deleteLater();
}

} // namespace pravon
