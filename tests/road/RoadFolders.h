// The folders of a walk, set up afresh before anything reads the environment, in the test output
// (<name>/<case>/, so that a walk can be looked at afterwards; Pravon's log is
// <name>/<case>/home/state/Pravon/Pravon.log): a home for the program's settings, state, data,
// caches and temporary files; Pakrun's settings (dpkg into a throw-away package root, with the
// simulated elevation); the package root; the listing service of the peers. <case> is the case
// the program runs for (PRAVON_ROAD_CASE, which tests/road/road-net sets from the program's
// one-case filter, as CTest runs each case): cases of one program run side by side, each with
// folders of its own. A program run for several cases at once has them in <name>/ alone.
// Header-only. Make one, as a global, before the application reads its environment.
#pragma once

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace pravon::test {

struct RoadFolders {
    QString home;
    QString packageRoot;

    explicit RoadFolders(const QString &name)
        : home(folderOf(name) + QStringLiteral("/home")),
          packageRoot(folderOf(name) + QStringLiteral("/package-root")) {
        QDir(home).removeRecursively();
        QDir(packageRoot).removeRecursively();
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_STATE_HOME", (home + QStringLiteral("/state")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
        // A temporary folder of the walk's own: the program's downloads lie in its per-user
        // temporary folder, which another Pravon of the same user (a road test of another
        // checkout, say) empties when it quits.
        QDir().mkpath(home + QStringLiteral("/tmp"));
        qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toLocal8Bit());
        QDir().mkpath(packageRoot + QStringLiteral("/var/lib/dpkg/updates"));
        QDir().mkpath(packageRoot + QStringLiteral("/var/lib/dpkg/info"));
        QFile(packageRoot + QStringLiteral("/var/lib/dpkg/status")).open(QIODevice::WriteOnly);
        QDir().mkpath(home + QStringLiteral("/config/qz"));
        QFile pakrun(home + QStringLiteral("/config/qz/Pakrun.conf"));
        if (pakrun.open(QIODevice::WriteOnly)) {
            const QString admin = packageRoot + QStringLiteral("/var/lib/dpkg");
            pakrun.write(
                QStringLiteral("[General]\nElevationBackend=simulated\n"
                               "InstallerCommand=\"/usr/bin/dpkg\", \"--root=%1\", \"--admindir=%2\", "
                               "\"--force-not-root\", \"--force-bad-path\", \"--force-script-chrootless\"\n")
                    .arg(packageRoot, admin)
                    .toUtf8());
        }
        qputenv("PRAVON_SOFTWARE_LISTING_URL",
                QStringLiteral("http://127.0.0.1:%1/vornel/solutions/software/v3")
                    .arg(qEnvironmentVariable("LISTING_SIM_PORT", QStringLiteral("8611")))
                    .toLocal8Bit());
    }

    // The walk's folder in the test output: <name>/<case>, or <name>/ without a case.
    static QString folderOf(const QString &name) {
        const QString walk = outputDir() + QLatin1Char('/') + name;
        const QString testCase = qEnvironmentVariable("PRAVON_ROAD_CASE");
        return testCase.isEmpty() ? walk : walk + QLatin1Char('/') + testCase;
    }
};

// Runs a program to its end (at most a minute); its output, or why it did not run. `status`, when
// given, gets its exit code, or -1 when it did not end normally.
inline QString runToEnd(const QString &program, const QStringList &arguments, int *status = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        if (status)
            *status = -1;
        return process.errorString();
    }
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

} // namespace pravon::test
