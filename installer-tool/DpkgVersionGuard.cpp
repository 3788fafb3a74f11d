#include "installer-tool/DpkgVersionGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace pravon {

namespace {

struct ToolRun {
    bool started = false;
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
    run.started = true;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(10000);
        return run;
    }
    run.output = process.readAllStandardOutput().left(DpkgVersionGuard::MaxToolOutputBytes);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

Error guardError(int code, const QString &text) {
    return Error::make(DpkgVersionGuard::ErrorDomain, code, text);
}

} // namespace

DpkgVersionGuard::DpkgVersionGuard(QStringList installerCommand)
    : installerCommand_(std::move(installerCommand)) {}

QString DpkgVersionGuard::tool(const QString &name) const {
    const QString dpkg = installerCommand_.value(0, QStringLiteral("/usr/bin/dpkg"));
    return QFileInfo(dpkg).dir().filePath(name);
}

QString DpkgVersionGuard::adminDirectory(const QStringList &installerCommand) {
    QString root;
    for (qsizetype i = 1; i < installerCommand.size(); ++i) {
        const QString &argument = installerCommand.at(i);
        if (argument.startsWith(QLatin1String("--admindir=")))
            return argument.mid(11);
        if (argument == QLatin1String("--admindir") && i + 1 < installerCommand.size())
            return installerCommand.at(i + 1);
        if (argument.startsWith(QLatin1String("--root=")))
            root = argument.mid(7);
        else if (argument == QLatin1String("--root") && i + 1 < installerCommand.size())
            root = installerCommand.at(i + 1);
    }
    return root.isEmpty() ? QString() : QDir::cleanPath(root + QStringLiteral("/var/lib/dpkg"));
}

std::optional<std::pair<QString, QString>> DpkgVersionGuard::parseIdentity(const QByteArray &output) {
    // Debian policy: names of lower-case letters, digits, "+", "-" and "."; versions of
    // alphanumerics and ".+~-:" (an epoch before the first ":").
    static const QRegularExpression line(
        QStringLiteral("^([a-z0-9][a-z0-9+.-]+)\\t([0-9][A-Za-z0-9.+~:-]*)\\n?$"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(output));
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{match.captured(1), match.captured(2)};
}

std::optional<Error> DpkgVersionGuard::check(const QString &packagePath) const {
    const ToolRun fields = runTool(
        tool(QStringLiteral("dpkg-deb")),
        {QStringLiteral("--show"), QStringLiteral("--showformat=${Package}\\t${Version}\\n"), packagePath});
    const std::optional<std::pair<QString, QString>> identity =
        fields.exitCode == 0 ? parseIdentity(fields.output) : std::nullopt;
    if (!identity)
        return guardError(Unreadable, QStringLiteral("Cannot read the package's name and version"));
    const auto &[name, version] = *identity;

    QStringList query;
    const QString adminDir = adminDirectory(installerCommand_);
    if (!adminDir.isEmpty())
        query << QStringLiteral("--admindir=") + adminDir;
    query << QStringLiteral("--show") << QStringLiteral("--showformat=${db:Status-Status}\\t${Version}")
          << name;
    const ToolRun installed = runTool(tool(QStringLiteral("dpkg-query")), query);
    // 1: the database does not know the package.
    if (installed.exitCode == 1)
        return std::nullopt;
    if (installed.exitCode != 0)
        return guardError(Unreadable, QStringLiteral("Cannot read the installed version of %1").arg(name));
    const QList<QByteArray> status = installed.output.trimmed().split('\t');
    const QByteArray state = status.value(0);
    const QString installedVersion = QString::fromLatin1(status.value(1));
    // Only a version whose files are there counts: not one removed, or with its configuration
    // files alone left.
    if (installedVersion.isEmpty() || state == "not-installed" || state == "config-files")
        return std::nullopt;
    const ToolRun compared =
        runTool(installerCommand_.value(0),
                {QStringLiteral("--compare-versions"), version, QStringLiteral("lt"), installedVersion});
    if (compared.exitCode == 1)
        return std::nullopt;
    if (compared.exitCode == 0)
        return guardError(OlderThanInstalled, OlderThanInstalledFormat.arg(name, version, installedVersion));
    return guardError(Unreadable, QStringLiteral("Cannot compare the versions of %1").arg(name));
}

} // namespace pravon
