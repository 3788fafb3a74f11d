#include "installer-tool/DpkgDatabase.h"

#include "software/tools/TVKInstallerPackageDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace pravon {

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

// Runs a tool to its end (at most a minute), without a shell; reads at most the limit.
ToolRun runTool(const QString &program, const QStringList &arguments) {
    ToolRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(60000))
        return run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(10000);
        return run;
    }
    run.output = process.readAllStandardOutput().left(DpkgDatabase::MaxToolOutputBytes);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace

DpkgDatabase::DpkgDatabase(QStringList installerCommand) : installerCommand_(std::move(installerCommand)) {}

QString DpkgDatabase::tool(const QString &name) const {
    const QString dpkg = installerCommand_.value(0, QStringLiteral("/usr/bin/dpkg"));
    return QFileInfo(dpkg).dir().filePath(name);
}

QString DpkgDatabase::adminDirectory(const QStringList &installerCommand) {
    // Read as the package tool reads its options, the same rule Pravon uses for the database.
    return TVKInstallerPackageDatabase::adminFolderOfCommand(installerCommand);
}

std::optional<DpkgDatabase::Identity> DpkgDatabase::parseIdentity(const QByteArray &output) {
    // Debian policy: names of lower-case letters, digits, "+", "-" and "."; versions of
    // alphanumerics and ".+~-:" (an epoch before the first ":"); architectures of lower-case
    // letters, digits and "-" ("all", "amd64", "kfreebsd-amd64"); Multi-Arch of lower-case
    // letters, empty when the package has no such field.
    static const QRegularExpression line(QStringLiteral(
        "^([a-z0-9][a-z0-9+.-]+)\\t([0-9][A-Za-z0-9.+~:-]*)\\t([a-z0-9][a-z0-9-]*)\\t([a-z]*)\\n?$"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(output));
    if (!match.hasMatch())
        return std::nullopt;
    return Identity {match.captured(1), match.captured(2), match.captured(3), match.captured(4)};
}

std::optional<QList<DpkgDatabase::Entry>> DpkgDatabase::parseEntries(const QByteArray &output) {
    static const QRegularExpression line(
        QStringLiteral("^([a-z0-9-]*)\\t([a-z]*)\\t([a-z-]+)\\t([A-Za-z0-9.+~:-]*)$"));
    QList<Entry> entries;
    for (const QByteArray &text : output.split('\n')) {
        if (text.isEmpty())
            continue;
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(text));
        if (!match.hasMatch())
            return std::nullopt;
        entries.append(Entry {match.captured(1), match.captured(2), match.captured(3).toLatin1(), match.captured(4)});
    }
    return entries;
}

std::optional<DpkgDatabase::Identity> DpkgDatabase::identityOf(const QString &packagePath) const {
    const ToolRun fields = runTool(tool(QStringLiteral("dpkg-deb")),
                                   {QStringLiteral("--show"),
                                    QStringLiteral("--showformat=${Package}\\t${Version}\\t${Architecture}\\t${Multi-Arch}\\n"),
                                    packagePath});
    return fields.exitCode == 0 ? parseIdentity(fields.output) : std::nullopt;
}

std::optional<QList<DpkgDatabase::Entry>> DpkgDatabase::entriesOf(const Identity &package) const {
    QStringList query;
    const QString adminDir = adminDirectory(installerCommand_);
    if (!adminDir.isEmpty())
        query << QStringLiteral("--admindir=") + adminDir;
    // By the bare name, one answer a line: every copy of the name counts, whichever architecture
    // it was installed for (a package file may replace a copy of another architecture).
    query << QStringLiteral("--show")
          << QStringLiteral("--showformat=${Architecture}\\t${Multi-Arch}\\t${db:Status-Status}\\t${Version}\\n")
          << package.name;
    const ToolRun answer = runTool(tool(QStringLiteral("dpkg-query")), query);
    // 1: the database does not know the package.
    if (answer.exitCode == 1)
        return QList<Entry>();
    if (answer.exitCode != 0)
        return std::nullopt;
    return parseEntries(answer.output);
}

std::optional<bool> DpkgDatabase::isOlderVersion(const QString &a, const QString &b) const {
    const ToolRun compared = runTool(installerCommand_.value(0, QStringLiteral("/usr/bin/dpkg")),
                                     {QStringLiteral("--compare-versions"), a, QStringLiteral("lt"), b});
    if (compared.exitCode == 0)
        return true;
    if (compared.exitCode == 1)
        return false;
    return std::nullopt;
}

bool DpkgDatabase::replaces(const Identity &offered, const Entry &installed) {
    const QLatin1String same("same");
    return installed.architecture == offered.architecture || installed.multiArch != same || offered.multiArch != same;
}

bool DpkgDatabase::holdsFiles(const Entry &entry) {
    return !entry.version.isEmpty() && entry.state != "not-installed" && entry.state != "config-files";
}

bool DpkgDatabase::isUnfinishedState(const QByteArray &state) {
    return state == "unpacked" || state == "half-configured" || state == "half-installed";
}

QStringList DpkgDatabase::removalArguments(const Identity &package) const {
    // A package left half-installed needs reinstalling before dpkg removes it, unless told.
    QStringList arguments = installerCommand_.mid(1);
    arguments << QStringLiteral("--force-remove-reinstreq") << QStringLiteral("--remove") << package.qualifiedName();
    return arguments;
}

} // namespace pravon
