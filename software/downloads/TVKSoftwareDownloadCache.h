// The one place where downloaded software lives: a private folder (mode 0700, owned by the
// user, checked before use) inside the user's private temporary folder, named after the
// application's identifier, and an in-memory map from a component (identifier and version) to
// the path of its downloaded package, so that a package is fetched once per run.
//
// Every process of the user shares the application's folder, so a cache given a process folder
// name keeps its files in a folder of its own inside it (mode 0700 as well): deleting the entire
// download folder at the end of a run then deletes only what this process made, never another
// running process's packages (and the application's folder only once it is empty). The shared
// cache's process folder is "run-<process id>-<random>": the id alone is not unique, since
// processes in other process namespaces share the temporary folder with ids of their own.
//
// When that folder cannot be made or is not trustworthy (a file, a link or another user's
// folder in its place), the private temporary folder itself is used and isAppFolderUsed() is
// false, so that deleteEntireTempFolder() never deletes it. Every downloaded file should have a
// folder of its own below the cache folder: deleting a file deletes that folder too, but never
// the cache folder or anything outside it.
//
// Threads: the main thread. Owns the map; the files belong to the folder.
#pragma once

#include "platform/foundation/Error.h"
#include "software/components/ITVKSoftwareComponent.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace pravon {

class TVKSoftwareDownloadCache {
public:
    using FolderSource = std::function<Result<QString>()>;

    // The shared cache: the private temporary folder (UserFolders) and the main bundle's
    // identifier (the application name when it has none).
    static TVKSoftwareDownloadCache &defaultCache();
    // A cache inside the folder `temporaryFolder` gives, in a folder named `folderName`, and
    // there in a folder of this process's own when `processFolderName` is given.
    TVKSoftwareDownloadCache(FolderSource temporaryFolder, QString folderName, QString processFolderName = {});
    // The shared cache's process folder name, the same for the whole run of this process:
    // "run-<process id>-<16 random hexadecimal digits>".
    static QString processFolderNameOfThisProcess();

    // The download folder, worked out on first use and then fixed; empty when not even the
    // temporary folder can be had.
    QString tempFolderPath();
    bool isAppFolderUsed();

    // "<identifier>-<version>".
    static QString cacheKeyForComponent(const ITVKSoftwareComponent &component);
    // Records the file of a component (a later one replaces it); ignored for an empty path.
    void addDownloadedFile(const QString &path, const ITVKSoftwareComponent &component);
    // The recorded file while it exists; a vanished file is forgotten and gives a null string.
    QString downloadedFileForComponent(const ITVKSoftwareComponent &component);
    void deleteFileForComponent(const ITVKSoftwareComponent &component);
    void deleteAllFiles();
    // Every recorded file, then the download folder with everything in it when it is the
    // application's own (this process's own folder, with a process folder name), and then the
    // application's folder when nothing else is left in it. Failures are ignored.
    void deleteEntireTempFolder();
    // Deletes the file when one exists and then the folder holding it, with what is still
    // inside, when that folder lies below the download folder. Failures are ignored.
    void deleteFileAtPath(const QString &path);

    int entryCount() const { return int(cacheData_.size()); }

private:
    void resolveFolder();

    FolderSource temporaryFolder_;
    QString folderName_;
    QString processFolderName_;
    std::optional<QString> tempFolderPath_;
    // The application's folder above the process's own, when that is used.
    QString sharedFolderPath_;
    bool appFolderUsed_ = false;
    QHash<QString, QString> cacheData_;
};

} // namespace pravon
