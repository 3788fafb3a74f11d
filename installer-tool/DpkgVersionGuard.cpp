/*
 * Decides whether a package may be installed by comparing its version with the installed copies it
 * would replace. The path overload gathers the identity and the entries through DpkgDatabase, then
 * the other overload judges them. Anything that cannot be read or compared ends in an error, so an
 * unknown answer does not pass.
 */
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
    // Without an identity there is no name to query, so the entries stay empty too; the other
    // overload tests the identity first and reports that failure.
    return check(identity, identity ? database_.entriesOf(*identity) : std::nullopt);
}

std::optional<Error> DpkgVersionGuard::check(const std::optional<DpkgDatabase::Identity> &identity,
                                             const std::optional<QList<DpkgDatabase::Entry>> &entries) const {
    if (!identity)
        return guardError(Unreadable, QStringLiteral("Cannot read the package's name and version"));
    if (!entries)
        return guardError(Unreadable, QStringLiteral("Cannot read the installed version of %1").arg(identity->name));
    for (const DpkgDatabase::Entry &entry : *entries) {
        // Every copy the package would take the place of counts, whatever its architecture, and
        // only one whose files are there: not one removed, or with its configuration files alone
        // left.
        if (!DpkgDatabase::replaces(*identity, entry) || !DpkgDatabase::holdsFiles(entry))
            continue;
        const std::optional<bool> older = database_.isOlderVersion(identity->version, entry.version);
        if (!older)
            return guardError(Unreadable, QStringLiteral("Cannot compare the versions of %1").arg(identity->name));
        // Only a strictly older version is refused: offering 1.0 over 1.2 fails, while 1.2 over
        // 1.2 goes on to the next entry.
        if (*older)
            return guardError(OlderThanInstalled,
                              OlderThanInstalledFormat.arg(identity->name, identity->version, entry.version));
    }
    // Reached also with an empty list, so a package the database does not know is accepted.
    return std::nullopt;
}

} // namespace pravon
