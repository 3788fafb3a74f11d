// Keeps dpkg from putting back an older version: `dpkg -i` accepts a package older than the one
// installed, so without this check any package the trust anchor ever signed could be installed
// again over a newer one. The package's name and version are read from its own bytes
// (dpkg-deb), the installed version from the database the package tool writes (dpkg-query with
// the same --root/--admindir), and the two compared in Debian's order (dpkg --compare-versions).
// The tools are the ones beside the package tool's dpkg.
//
// Threads: Pakrun's main thread (it waits for the tools). Owns nothing.
#pragma once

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
    // The longest output of a tool that is read.
    static constexpr qint64 MaxToolOutputBytes = 4096;

    // `installerCommand`: the package tool (dpkg) and its leading arguments.
    explicit DpkgVersionGuard(QStringList installerCommand);

    // Nothing when the package (a path the tools can read) may be installed; otherwise why not,
    // with the refusal's text as the error's description.
    std::optional<Error> check(const QString &packagePath) const;

    // The admindir the command's arguments choose: --admindir, else --root's var/lib/dpkg, else
    // none (dpkg's own default).
    static QString adminDirectory(const QStringList &installerCommand);
    // Parses dpkg-deb's "<name>\t<version>" line; nullopt when either is not a valid field.
    static std::optional<std::pair<QString, QString>> parseIdentity(const QByteArray &output);

private:
    QString tool(const QString &name) const;
    QStringList installerCommand_;
};

} // namespace pravon
