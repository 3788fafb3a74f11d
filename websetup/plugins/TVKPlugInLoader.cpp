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

TVKPlugInLoader::TVKPlugInLoader(std::set<uid_t> allowedOwners) : allowedOwners_(std::move(allowedOwners)) {}

TVKPlugInLoader::~TVKPlugInLoader() = default;

std::optional<Error> TVKPlugInLoader::checkOwnership(const QString &path) const {
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return Error::make(ErrorDomain, NotFound, QStringLiteral("no such file"));
    const QString folder = QFileInfo(file).absolutePath();
    for (const auto &[what, p] : {std::pair{"file", file}, std::pair{"folder", folder}}) {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) != 0)
            return Error::make(ErrorDomain, NotFound, QStringLiteral("cannot read the %1").arg(QLatin1String(what)));
        if (!allowedOwners_.count(st.st_uid))
            return Error::make(ErrorDomain, Unsafe,
                               QStringLiteral("the %1 belongs to user %2").arg(QLatin1String(what)).arg(st.st_uid));
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return Error::make(ErrorDomain, Unsafe,
                               QStringLiteral("the %1 may be written by others").arg(QLatin1String(what)));
    }
    return std::nullopt;
}

Error TVKPlugInLoader::refuse(const QString &path, const Error &error) const {
    TVKLog(LogLevel::Error, "[TVKPlugInLoader] - Refused plug-in %@: %@", path, error.localizedDescription());
    return error;
}

Result<QObject *> TVKPlugInLoader::loadObject(const QString &path) {
    if (const auto unsafe = checkOwnership(path))
        return refuse(path, *unsafe);
    loader_ = std::make_unique<QPluginLoader>(QFileInfo(path).canonicalFilePath());
    QObject *object = loader_->instance();
    if (!object)
        return refuse(path, Error::make(ErrorDomain, LoadFailed, loader_->errorString()));
    TVKLog(LogLevel::Info, "[TVKPlugInLoader] - Loaded plug-in %@", path);
    return object;
}

} // namespace pravon
