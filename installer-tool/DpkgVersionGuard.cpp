#include "installer-tool/DpkgVersionGuard.h"

#include <QProcess>

namespace pravon {

namespace {

Error guardError(int code, const QString &text) {
    return Error::make(DpkgVersionGuard::ErrorDomain, code, text);
}

// dpkg --compare-versions <a> lt <b>: true, false, or nullopt when it cannot tell.
std::optional<bool> isOlder(const QString &dpkg, const QString &a, const QString &b) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(dpkg, {QStringLiteral("--compare-versions"), a, QStringLiteral("lt"), b});
    if (!process.waitForStarted(60000))
        return std::nullopt;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(10000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    if (process.exitCode() == 0)
        return true;
    if (process.exitCode() == 1)
        return false;
    return std::nullopt;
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
        const std::optional<bool> older =
            isOlder(database_.installerCommand().value(0), identity->version, entry.version);
        if (!older)
            return guardError(Unreadable, QStringLiteral("Cannot compare the versions of %1").arg(identity->name));
        if (*older)
            return guardError(OlderThanInstalled,
                              OlderThanInstalledFormat.arg(identity->name, identity->version, entry.version));
    }
    return std::nullopt;
}

} // namespace pravon
