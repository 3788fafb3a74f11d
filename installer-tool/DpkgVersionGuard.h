// Keeps dpkg from putting back an older version: `dpkg -i` accepts a package older than the one
// installed, so without this check any package the trust anchor ever signed could be installed
// again over a newer one. The package's name, version and architecture are read from its own
// bytes, the installed versions of that name from the database the package tool writes
// (DpkgDatabase), and the offered version compared in Debian's order (dpkg --compare-versions)
// with every installed copy it would replace: one of its own architecture, and one of another
// unless both are Multi-Arch: same (dpkg replaces "all" with "amd64", "i386" with "amd64" ...).
//
// Threads: Pakrun's main thread (it waits for the tools). Owns nothing.
#pragma once

#include "installer-tool/DpkgDatabase.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace pravon {

class DpkgVersionGuard {
public:
    static inline const QString ErrorDomain = QStringLiteral("pravon.DpkgVersionGuard");
    enum ErrorCode {
        OlderThanInstalled = 1, // a newer version of the package is installed
        Unreadable = 2,         // the package's fields or the database could not be read
    };
    // The error stream's text of a refused downgrade: package, its version, the installed one.
    static inline const QString OlderThanInstalledFormat =
        QStringLiteral("%1 %2 is older than the installed version %3");

    // `installerCommand`: the package tool (dpkg) and its leading arguments.
    explicit DpkgVersionGuard(QStringList installerCommand);

    // Nothing when the package (a path the tools can read) may be installed; otherwise why not,
    // with the refusal's text as the error's description.
    std::optional<Error> check(const QString &packagePath) const;
    // The same for a package and the database's answers for its name already read (nullopt: they
    // could not be read).
    std::optional<Error> check(const std::optional<DpkgDatabase::Identity> &identity,
                               const std::optional<QList<DpkgDatabase::Entry>> &entries) const;
    const DpkgDatabase &database() const { return database_; }

private:
    DpkgDatabase database_;
};

} // namespace pravon
