/*
 * Turns Pakrun's command line and settings into one TVKPakrun run and its result into the exit
 * status. The arguments name the parent process, the origin that must have signed it and the
 * service to reach it by; the settings fill an Environment with trust anchors, package tool,
 * elevation and limits. Registered defaults come before any setting is read, and the lock and
 * Environment before the TVKPakrun that uses them. Problems go to stderr, while log messages go to
 * syslog from the moment the logger is installed.
 */
#include "installer-tool/TVKPakrunMain.h"

#include "installer-tool/PakrunArguments.h"
#include "installer-tool/TVKFileLock.h"
#include "installer-tool/TVKPakrun.h"
#include "platform/elevation/PkexecElevationBackend.h"
#include "platform/elevation/SimulatedElevationBackend.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "buildpaths/SigningPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <syslog.h>

namespace pravon {

namespace {

class PakrunSyslogLogger : public ILogger {
public:
    // The mask keeps only the severity bits, so a level of 11 is logged as 3 and cannot select a
    // facility. The fixed "%s" keeps percent signs in a message from being read as conversions.
    void logWithLevel(unsigned level, const QString &message) override {
        ::syslog(int(level & 7), "%s", message.toUtf8().constData());
    }
};

void printLine(FILE *stream, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// Outside its build tree Pakrun is an installed one: its parent is the installed program, found
// from Pakrun's own folder (PRAVON_INSTALLED_PARENT, relative to it). Inside the build tree it is
// empty: the development rule (any program signed by the parent's origin) holds there.
QString installedParentPath() {
    const QString folder = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    const QString tree = QFileInfo(QString::fromUtf8(buildpaths::buildTree())).canonicalFilePath();
    // An empty tree means the build folder does not exist here; without that test the prefix would
    // be "/" and match every absolute folder. The added slash keeps "/src/build2" from counting as
    // inside "/src/build".
    if (!tree.isEmpty() && (folder == tree || folder.startsWith(tree + QLatin1Char('/'))))
        return QString();
    const QString parent = QDir::cleanPath(QDir(folder).filePath(QStringLiteral(PRAVON_INSTALLED_PARENT)));
    const QString resolved = QFileInfo(parent).canonicalFilePath();
    // A parent that cannot be resolved still yields its cleaned path, because an empty answer
    // would select the build tree's looser rule.
    return resolved.isEmpty() ? parent : resolved;
}

} // namespace

int TVKPakrunMain(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("qz"));
    QCoreApplication::setApplicationName(QStringLiteral("Pakrun"));

    const PakrunArguments arguments = PakrunArguments::read(QCoreApplication::arguments());
    if (arguments.helpRequested) {
        printLine(stdout, PakrunArguments::usage());
        return 0;
    }
    for (const QString &problem : arguments.problems)
        printLine(stderr, QStringLiteral("pakrun: ") + problem);
    // Problems alone do not end the program; only too few arguments do, just below. The count
    // there includes the program name, so 4 means three values.
    if (!arguments.problems.isEmpty())
        printLine(stderr, PakrunArguments::usage());
    // Without a service name nothing can reach Pravon.
    if (QCoreApplication::arguments().size() < 4)
        return 1;

    ::openlog("pakrun", LOG_PID, LOG_USER);
    Log::install(std::make_shared<PakrunSyslogLogger>());

    UserDefaults &defaults = UserDefaults::standard();
    defaults.registerDefaults({
        {TVKSignatureTrust::TrustAnchorsKey,
         QStringList {TVKSignatureTrust::defaultAnchorPath(QCoreApplication::applicationDirPath(),
                                                           QStringLiteral(PRAVON_INSTALLED_TRUST_ANCHOR),
                                                           QString::fromUtf8(buildpaths::developmentTrustAnchor()),
                                                           QString::fromUtf8(buildpaths::buildTree()))}},
        {QStringLiteral("InstallerCommand"), QStringList {QStringLiteral("/usr/bin/dpkg")}},
        {QStringLiteral("ElevationBackend"), QStringLiteral("pkexec")},
    });
    TVKPakrun::Environment environment;
    environment.trust = TVKSignatureTrust::fromSettings(defaults);
    environment.installedParentPath = installedParentPath();
    environment.installerCommand = defaults.objectForKey(QStringLiteral("InstallerCommand")).toStringList();
    // A lower package size limit may be set; the built-in one is never raised.
    const qint64 maxPackageBytes = defaults.objectForKey(QStringLiteral("MaximumPackageBytes")).toLongLong();
    // An unset or unreadable value converts to 0 and leaves the built-in limit.
    if (maxPackageBytes > 0)
        environment.maxPackageBytes = std::min(maxPackageBytes, TVKPakrun::MaxPackageBytes);
    // A shorter pause after each end-of-stream marker may be set; the built-in one is never lengthened.
    const QVariant pause = defaults.objectForKey(QStringLiteral("EndOfStreamPauseMilliseconds"));
    // Zero is accepted here, so isValid() is what tells an unset pause from a pause of none. 250
    // gives 250 ms, 5000 stays at one second.
    if (pause.isValid() && pause.toLongLong() >= 0)
        environment.endOfStreamPause = std::min(std::chrono::milliseconds(pause.toLongLong()), environment.endOfStreamPause);
    const QString elevation = defaults.stringForKey(QStringLiteral("ElevationBackend"));
    // Only these two exact names select a simulated backend; any other value, a misspelled one
    // too, gets pkexec.
    if (elevation == QLatin1String("simulated"))
        environment.elevation = std::make_shared<SimulatedElevationBackend>();
    else if (elevation == QLatin1String("simulated-cancel"))
        environment.elevation = std::make_shared<SimulatedElevationBackend>(SimulatedElevationBackend::Answer::Cancel);
    else
        environment.elevation = std::make_shared<PkexecElevationBackend>();

    // Extra arguments make the whole command line unusable, like a missing value.
    const bool extra = QCoreApplication::arguments().size() > 4;
    const int waitSeconds = defaults.objectForKey(QStringLiteral("InstallationLockWaitSeconds")).toInt();
    // Declared outside the block below because TVKPakrun keeps a reference to the lock, which must
    // outlive it.
    TVKFileLock lock(TVKFileLock::defaultLockFilePath(),
                     waitSeconds > 0 ? std::chrono::milliseconds(std::chrono::seconds(waitSeconds))
                                     : TVKFileLock::DefaultWaitLimit);
    bool ok = false;
    {
        // The inner block destroys Pakrun before the logger is uninstalled. Extra arguments pass
        // -1, the constructor's value for a missing parent.
        TVKPakrun pakrun(extra ? -1 : pid_t(arguments.parentProcessId), arguments.signingOrigin, arguments.serviceName,
                         lock, environment);
        // The run still goes ahead without a channel, and its result decides the exit status. The
        // two texts are filled in by one arg() call, so a "%3" inside the service name is not
        // taken for a placeholder.
        if (arguments.parentProcessId > 0 && !extra && !pakrun.hasChannel())
            printLine(stderr, QStringLiteral("pakrun: the parent process %1 is not running, is not the listener at %2, or is not signed by \"%3\"")
                                  .arg(arguments.parentProcessId)
                                  .arg(arguments.serviceName, arguments.signingOrigin));
        ok = pakrun.run();
    }
    Log::uninstall();
    return ok ? 0 : 1;
}

} // namespace pravon
