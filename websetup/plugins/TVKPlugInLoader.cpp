#include "websetup/plugins/TVKPlugInLoader.h"

#include "base/logging/TVKLog.h"

#include <QFileInfo>
#include <QPluginLoader>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

std::set<uid_t> TVKPlugInLoader::defaultAllowedOwners() {
#ifdef PRAVON_DEVELOPMENT_BUILD
    return {0, geteuid()};
#else
    return {0};
#endif
}

TVKPlugInLoader::TVKPlugInLoader(std::set<uid_t> allowedOwners, EntryReader reader)
    : allowedOwners_(std::move(allowedOwners)), reader_(std::move(reader)) {}

TVKPlugInLoader::~TVKPlugInLoader() = default;

std::optional<TVKPlugInLoader::PathEntry> TVKPlugInLoader::readEntry(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return PathEntry{st.st_uid, st.st_mode, st.st_dev, st.st_ino};
}

Result<TVKPlugInLoader::PathEntry> TVKPlugInLoader::checkChain(const QString &resolvedPath,
                                                               const std::set<uid_t> &owners,
                                                               const EntryReader &reader) {
    const auto unsafe = [](const QString &why) { return Error::make(ErrorDomain, Unsafe, why); };
    const QStringList names = resolvedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!resolvedPath.startsWith(QLatin1Char('/')) || names.isEmpty() ||
        names.contains(QStringLiteral(".")) || names.contains(QStringLiteral("..")))
        return unsafe(QStringLiteral("the path %1 is not a resolved absolute path").arg(resolvedPath));
    // Entry 0 is /, entry i the first i names; the last entry is the file.
    for (qsizetype i = 0; i <= names.size(); ++i) {
        const bool isFile = i == names.size();
        const QString current = QLatin1Char('/') + names.first(i).join(QLatin1Char('/'));
        const QString what = isFile ? QStringLiteral("file") : QStringLiteral("folder");
        const std::optional<PathEntry> entry = reader(current);
        if (!entry)
            return Error::make(ErrorDomain, NotFound,
                               QStringLiteral("cannot read the %1 %2").arg(what, current));
        // A folder that is a link now was swapped after the path was resolved.
        if (isFile ? !S_ISREG(entry->mode) : !S_ISDIR(entry->mode))
            return unsafe(isFile ? QStringLiteral("%1 is not a regular file").arg(current)
                                 : QStringLiteral("%1 is not a folder").arg(current));
        // Also holds the entry right below a shared sticky folder to the owners: only its owner
        // (or root) may rename or remove it there.
        if (!owners.count(entry->owner))
            return unsafe(
                QStringLiteral("the %1 %2 belongs to user %3").arg(what, current, QString::number(entry->owner)));
        const bool othersWrite = (entry->mode & (S_IWGRP | S_IWOTH)) != 0;
        const bool sharedSticky = !isFile && entry->owner == 0 && (entry->mode & S_ISVTX) != 0;
        if (othersWrite && !sharedSticky)
            return unsafe(QStringLiteral("the %1 %2 may be written by others").arg(what, current));
        if (isFile)
            return *entry;
    }
    return unsafe(QStringLiteral("no file in %1").arg(resolvedPath)); // not reached: the loop ends at it
}

std::optional<Error> TVKPlugInLoader::checkOwnership(const QString &path) const {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return Error::make(ErrorDomain, NotFound, QStringLiteral("no such file"));
    Result<PathEntry> checked = checkChain(resolved, allowedOwners_, reader_);
    if (!checked)
        return checked.error();
    return std::nullopt;
}

Error TVKPlugInLoader::refuse(const QString &path, const Error &error) const {
    TVKLog(LogLevel::Error, "[TVKPlugInLoader] - Refused plug-in %@: %@", path, error.localizedDescription());
    return error;
}

Result<QObject *> TVKPlugInLoader::loadObject(const QString &path) {
    // Resolved once: the string checked is the string loaded, so a link re-pointed after the
    // check changes nothing, and no folder on the way may be swapped by another user.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return refuse(path, Error::make(ErrorDomain, NotFound, QStringLiteral("no such file")));
    Result<PathEntry> checked = checkChain(resolved, allowedOwners_, reader_);
    if (!checked)
        return refuse(path, checked.error());
    loader_ = std::make_unique<QPluginLoader>(resolved);
    // A plug-in stays loaded until the process ends: its objects and the strings it made may
    // outlive the loader (Qt would otherwise close the library at exit, before a leak check or a
    // crash report could name the plug-in's frames).
    loader_->setLoadHints(loader_->loadHints() | QLibrary::PreventUnloadHint);
    QObject *object = loader_->instance();
    if (!object)
        return refuse(path, Error::make(ErrorDomain, LoadFailed, loader_->errorString()));
    // The loader resolves the name once more itself; what it loaded must still be the checked
    // file. A mismatch can only come from an allowed owner changing the path meanwhile, but the
    // plug-in is then not used (its library's initialisers have run already).
    const std::optional<PathEntry> loaded = reader_(resolved);
    if (loader_->fileName() != resolved || !loaded || loaded->device != checked.value().device ||
        loaded->inode != checked.value().inode) {
        loader_->unload();
        return refuse(path,
                      Error::make(ErrorDomain, Unsafe,
                                  QStringLiteral("the file %1 changed while it was loaded").arg(resolved)));
    }
    TVKLog(LogLevel::Info, "[TVKPlugInLoader] - Loaded plug-in %@", path);
    return object;
}

} // namespace pravon
