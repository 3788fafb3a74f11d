/*
 * Keeps track of downloaded packages and of the folder they belong in. resolveFolder() picks that
 * folder once, on first need, and stores it in tempFolderPath_; the path getter, isAppFolderUsed()
 * and the deletions all go through it. Lookups and deletions by component work on cacheData_,
 * while deleteFileAtPath() does the removal on disk and uses the resolved folder as the boundary
 * it must not cross. appFolderUsed_ and sharedFolderPath_ record how the folder was chosen, and so
 * what deleteEntireTempFolder() may remove.
 */
#include "software/downloads/TVKSoftwareDownloadCache.h"

#include "base/logging/TVKLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

namespace {

// A real folder (not a link) owned by this user; its mode is tightened to 0700.
bool isPrivateFolder(const QString &path) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    // lstat() looks at the entry itself, so a link to a folder fails S_ISDIR instead of passing
    // for its target.
    if (lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    // The mask takes in the setuid, setgid and sticky bits: 0755 and 02700 both differ from 0700
    // and are changed.
    if ((info.st_mode & 07777) != 0700 && chmod(name.constData(), 0700) != 0)
        return false;
    return true;
}

bool isSafeFolderName(const QString &name) {
    // The name must be a single path component, since it is joined to a parent: ".." or "a/b"
    // would lead to another place, and a null character would end the name early in the C calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

TVKSoftwareDownloadCache &TVKSoftwareDownloadCache::defaultCache() {
    // Built on the first call, which is also when the identifier or application name is read; a
    // name set later has no effect. The temporary folder is only asked for in resolveFolder().
    static TVKSoftwareDownloadCache cache(
        &UserFolders::temporaryFolder,
        [] {
            const QString identifier = Bundle::mainBundle().bundleIdentifier();
            return identifier.isEmpty() ? QCoreApplication::applicationName() : identifier;
        }(),
        processFolderNameOfThisProcess());
    return cache;
}

QString TVKSoftwareDownloadCache::processFolderNameOfThisProcess() {
    // The process id alone names no run: processes in other process namespaces (containers, the
    // isolated networks of the tests and of the run script) share the temporary folder and count
    // their ids from 1 each, and a run that quits would delete another run's packages. The
    // random part, drawn once, makes the name this run's own.
    static const QString name = QStringLiteral("run-%1-%2")
                                    .arg(qint64(::getpid()))
                                    .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    return name;
}

TVKSoftwareDownloadCache::TVKSoftwareDownloadCache(FolderSource temporaryFolder, QString folderName,
                                                   QString processFolderName)
    : temporaryFolder_(std::move(temporaryFolder)), folderName_(std::move(folderName)),
      processFolderName_(std::move(processFolderName)) {}

void TVKSoftwareDownloadCache::resolveFolder() {
    // Each way out below sets tempFolderPath_, the failing one to an empty string, so a failure is
    // remembered and not tried again.
    if (tempFolderPath_)
        return;
    appFolderUsed_ = false;
    const Result<QString> base = temporaryFolder_ ? temporaryFolder_() : Result<QString>(Error());
    if (!base.ok()) {
        TVKLog(LogLevel::Error, "[TVKSoftwareDownloadCache] - No private temporary folder: %@", base.error().toString());
        tempFolderPath_ = QString();
        return;
    }
    if (isSafeFolderName(folderName_)) {
        const QString candidate = QDir(base.value()).filePath(folderName_);
        const QByteArray name = QFile::encodeName(candidate);
        // exists() follows links and is false for a dangling one, hence the separate link test.
        // The result of mkdir() can be ignored because isPrivateFolder() judges whatever is there
        // afterwards, including a folder another process made in the meantime.
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink())
            (void)mkdir(name.constData(), 0700);
        // With no process folder name the application's folder itself is the cache's, and may be
        // deleted whole.
        if (isPrivateFolder(candidate) && processFolderName_.isEmpty()) {
            tempFolderPath_ = candidate;
            appFolderUsed_ = true;
            return;
        }
        if (isPrivateFolder(candidate)) {
            // This process's own folder inside the shared one; without it the shared folder is
            // used, and never deleted as a whole.
            const QString own = QDir(candidate).filePath(processFolderName_);
            const QByteArray ownName = QFile::encodeName(own);
            if (isSafeFolderName(processFolderName_) && !QFileInfo(own).exists() && !QFileInfo(own).isSymLink())
                (void)mkdir(ownName.constData(), 0700);
            if (isSafeFolderName(processFolderName_) && isPrivateFolder(own)) {
                tempFolderPath_ = own;
                // Set only here, so the application's folder is considered for removal only when
                // this process has its own folder inside it. With base "/tmp/u", folder "app" and
                // process folder "run-5-x", the cache is "/tmp/u/app/run-5-x" and the shared
                // folder "/tmp/u/app".
                sharedFolderPath_ = candidate;
                appFolderUsed_ = true;
                return;
            }
            TVKLog(LogLevel::Warning, "[TVKSoftwareDownloadCache] - %@ is no private folder of this user; using %@",
                   own, candidate);
            tempFolderPath_ = candidate;
            return;
        }
        TVKLog(LogLevel::Warning, "[TVKSoftwareDownloadCache] - %@ is no private folder of this user; using %@", candidate,
               base.value());
    }
    tempFolderPath_ = base.value();
}

QString TVKSoftwareDownloadCache::tempFolderPath() {
    resolveFolder();
    return *tempFolderPath_;
}

bool TVKSoftwareDownloadCache::isAppFolderUsed() {
    resolveFolder();
    return appFolderUsed_;
}

QString TVKSoftwareDownloadCache::cacheKeyForComponent(const ITVKSoftwareComponent &component) {
    return component.packageIdentifier() + QLatin1Char('-') + component.version();
}

void TVKSoftwareDownloadCache::addDownloadedFile(const QString &path, const ITVKSoftwareComponent &component) {
    if (path.isEmpty())
        return;
    cacheData_.insert(cacheKeyForComponent(component), path);
}

QString TVKSoftwareDownloadCache::downloadedFileForComponent(const ITVKSoftwareComponent &component) {
    const QString key = cacheKeyForComponent(component);
    const auto it = cacheData_.constFind(key);
    if (it == cacheData_.cend())
        return QString();
    if (!QFileInfo::exists(it.value())) {
        cacheData_.erase(it);
        return QString();
    }
    return it.value();
}

void TVKSoftwareDownloadCache::deleteFileForComponent(const ITVKSoftwareComponent &component) {
    const QString key = cacheKeyForComponent(component);
    const auto it = cacheData_.constFind(key);
    if (it == cacheData_.cend())
        return;
    // The file goes before the entry: the path is passed by reference out of the map and would
    // dangle once the entry is removed.
    deleteFileAtPath(it.value());
    cacheData_.remove(key);
}

void TVKSoftwareDownloadCache::deleteAllFiles() {
    if (!cacheData_.isEmpty())
        TVKLog(LogLevel::Info, "[TVKSoftwareDownloadCache] - Deleting the %@ downloaded files: %@",
               QString::number(cacheData_.size()), QStringList(cacheData_.values()).join(QStringLiteral(", ")));
    // deleteFileAtPath() leaves the map alone, so walking it here is valid; as_const keeps the
    // loop from detaching the hash.
    for (const QString &path : std::as_const(cacheData_))
        deleteFileAtPath(path);
    cacheData_.clear();
}

void TVKSoftwareDownloadCache::deleteEntireTempFolder() {
    // Recorded files may lie outside the download folder, where removing that folder would not
    // reach them.
    deleteAllFiles();
    if (isAppFolderUsed())
        (void)QDir(tempFolderPath()).removeRecursively();
    // Only when empty: another process's folder in it stays.
    if (!sharedFolderPath_.isEmpty())
        (void)QDir().rmdir(sharedFolderPath_);
}

void TVKSoftwareDownloadCache::deleteFileAtPath(const QString &path) {
    const QFileInfo file(path);
    // A dangling link does not exist() but still has to go. When nothing is at the path, its
    // folder is left as it is.
    if (path.isEmpty() || (!file.exists() && !file.isSymLink()))
        return;
    (void)QFile::remove(path);
    // Only a folder of its own below the download folder goes with the file: never the download
    // folder itself, the temporary folder, or a folder elsewhere (links resolved).
    const QString folder = QDir::cleanPath(file.absolutePath());
    const QString root = QFileInfo(tempFolderPath()).canonicalFilePath();
    if (root.isEmpty())
        return;
    const QFileInfo folderInfo(folder);
    // For a linked folder only the link is removed, never what it leads to, and only when the link
    // itself sits in the download folder or below it.
    if (folderInfo.isSymLink()) {
        if (QFileInfo(folderInfo.absolutePath()).canonicalFilePath().startsWith(root + QLatin1Char('/')) ||
            QFileInfo(folderInfo.absolutePath()).canonicalFilePath() == root)
            (void)QFile::remove(folder);
        return;
    }
    // The added slash rules out the root itself and siblings with a longer name: with root
    // "/tmp/u/app", "/tmp/u/app/pkg" matches, "/tmp/u/app" and "/tmp/u/app2/pkg" do not.
    if (folderInfo.canonicalFilePath().startsWith(root + QLatin1Char('/')))
        (void)QDir(folder).removeRecursively();
}

} // namespace pravon
