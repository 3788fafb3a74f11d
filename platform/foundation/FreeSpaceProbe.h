// The free space of the file system that holds a path, behind an interface that tests replace.
// The real probe asks statvfs for the blocks available to an unprivileged user.
//
// Threads: any. Owns nothing.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <memory>
#include <optional>

namespace pravon {

class IFreeSpaceProbe {
public:
    virtual ~IFreeSpaceProbe() = default;
    // Bytes free for the user on the file system of `path`; nullopt when it cannot be read
    // (the path does not exist, say).
    virtual std::optional<quint64> freeSpaceAtPath(const QString &path) const = 0;
    // The same, or the error that kept the free space from being read: the real probe's POSIX
    // error; by default (a probe that tells no reason) an error of code 0.
    virtual Result<quint64> freeSpaceOrErrorAtPath(const QString &path) const;
};

using IFreeSpaceProbeRef = std::shared_ptr<IFreeSpaceProbe>;

class StatvfsFreeSpaceProbe : public IFreeSpaceProbe {
public:
    static IFreeSpaceProbeRef shared();
    std::optional<quint64> freeSpaceAtPath(const QString &path) const override;
    Result<quint64> freeSpaceOrErrorAtPath(const QString &path) const override;
};

} // namespace pravon
