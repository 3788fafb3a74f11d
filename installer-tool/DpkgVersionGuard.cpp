#include "installer-tool/DpkgVersionGuard.h"

namespace pravon {

namespace {

Error guardError(int code, const QString &text) {
    return Error::make(DpkgVersionGuard::ErrorDomain, code, text);
}

} // namespace

DpkgVersionGuard::DpkgVersionGuard(QStringList installerCommand) : database_(std::move(installerCommand)) {}

std::optional<Error> DpkgVersionGuard::check(const QString &packagePath) const {
    const std::optional<DpkgDatabase::Identity> identity = database_.identityOf(packagePath);
    if (!identity)
        return guardError(Unreadable, QStringLiteral("Cannot read the package's name and version"));
    const std::optional<QList<DpkgDatabase::Entry>> entries = database_.entriesOf(*identity);
    if (!entries)
        return guardError(Unreadable, QStringLiteral("Cannot read the installed version of %1").arg(identity->name));
    for (const DpkgDatabase::Entry &entry : *entries) {
        // Only a version whose files are there counts: not one removed, or with its
        // configuration files alone left.
        if (entry.version.isEmpty() || entry.state == "not-installed" || entry.state == "config-files")
            continue;
        const std::optional<bool> older = database_.isOlderVersion(identity->version, entry.version);
        if (!older)
            return guardError(Unreadable, QStringLiteral("Cannot compare the versions of %1").arg(identity->name));
        if (*older)
            return guardError(OlderThanInstalled,
                              OlderThanInstalledFormat.arg(identity->name, identity->version, entry.version));
    }
    return std::nullopt;
}

} // namespace pravon
