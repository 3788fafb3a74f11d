#include "platform/foundation/FreeSpaceProbe.h"

#include <QFile>
#include <sys/statvfs.h>

namespace pravon {

IFreeSpaceProbeRef StatvfsFreeSpaceProbe::shared() {
    static const IFreeSpaceProbeRef probe = std::make_shared<StatvfsFreeSpaceProbe>();
    return probe;
}

std::optional<quint64> StatvfsFreeSpaceProbe::freeSpaceAtPath(const QString &path) const {
    if (path.isEmpty())
        return std::nullopt;
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return quint64(info.f_bavail) * quint64(info.f_frsize);
}

} // namespace pravon
