/*
 * Reads the free space of a path's file system through statvfs, reporting failures as POSIX
 * errors.
 */
#include "platform/foundation/FreeSpaceProbe.h"

#include <QFile>
#include <cerrno>
#include <sys/statvfs.h>

namespace pravon {

IFreeSpaceProbeRef StatvfsFreeSpaceProbe::shared() {
    static const IFreeSpaceProbeRef probe = std::make_shared<StatvfsFreeSpaceProbe>();
    return probe;
}

// This default calls freeSpaceAtPath, while the statvfs probe's freeSpaceAtPath calls its own
// override of this method; removing that override would make the two call each other endlessly.
Result<quint64> IFreeSpaceProbe::freeSpaceOrErrorAtPath(const QString &path) const {
    if (const std::optional<quint64> free = freeSpaceAtPath(path))
        return *free;
    return POSIXError::make(0, QStringLiteral("The free space cannot be read"));
}

std::optional<quint64> StatvfsFreeSpaceProbe::freeSpaceAtPath(const QString &path) const {
    const Result<quint64> free = freeSpaceOrErrorAtPath(path);
    return free ? std::optional<quint64>(free.value()) : std::nullopt;
}

Result<quint64> StatvfsFreeSpaceProbe::freeSpaceOrErrorAtPath(const QString &path) const {
    if (path.isEmpty())
        return POSIXError::withSystemDescription(ENOENT);
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return POSIXError::withSystemDescription(errno);
    // f_bavail counts units of f_frsize bytes: 2,000,000 units of 4096 give 8,192,000,000 bytes,
    // hence the 64-bit product.
    return quint64(info.f_bavail) * quint64(info.f_frsize);
}

} // namespace pravon
