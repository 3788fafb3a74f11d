// The whole road: Pravon's package runner starts the real pakrun (simulated elevation, user
// mode), hands it signed packages and reports each package's start, progress and finish, or the
// installer's error; and what it reports when Pakrun cannot start, never becomes ready or dies,
// or ends well without having named a package.
#include "platform/elevation/SimulatedElevationBackend.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "software/installer/TVKInstallationPackageRunnerDelegate.h"
#include "software/installer/TVKInstallerChannel.h"
#include "tests/installer-tool/PakrunTestbed.h"
#include "tests/support/EventLoopWait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <signal.h>

namespace pravon::test {

namespace {

class PackageEvents : public TVKInstallationPackageRunnerDelegate {
public:
    QStringList events;
    void installationPackageRunnerDidStart(TVKInstallationPackageRunner &) override { events << "start"; }
    void installationPackageRunnerDidReportProgress(TVKInstallationPackageRunner &, float p) override {
        events << QStringLiteral("progress %1").arg(double(p));
    }
    void installationPackageRunnerDidFinish(TVKInstallationPackageRunner &) override { events << "finish"; }
    void installationPackageRunnerDidReportError(TVKInstallationPackageRunner &, const Error &e) override {
        events << QStringLiteral("error %1").arg(e.code);
        lastError = e;
    }
    bool takesInstallationErrors() const override { return true; }
    Error lastError;
    bool ended() const { return !events.isEmpty() && (events.last() == "finish" || events.last().startsWith("error")); }
};

TVKInstallationPackageRunner::Configuration roadConfiguration(const PakrunTestbed &bed,
                                                            SimulatedElevationBackend::Answer answer = SimulatedElevationBackend::Answer::Grant) {
    TVKInstallationPackageRunner::Configuration c;
    c.pakrunPath = PakrunTestbed::pakrunPath();
    c.signingOrigin = PakrunTestbed::origin();
    c.trust = bed.trust();
    c.elevation = std::make_shared<SimulatedElevationBackend>(answer);
    c.readyTimeLimit = std::chrono::seconds(90);
    return c;
}

// Checks one package's events: "start", its progress, then `end`. Pakrun relays dpkg's steps as
// they come, but the reader reports one figure (the latest) for the steps that reach it together,
// and how the steps are bunched depends on how the processes were scheduled. So the figures are
// checked for what holds however they are bunched: each one of dpkg's steps, never falling, and
// the last step the package reached (`lastStep`) among them; `endOfStream` for the last package,
// which gets the end of Pakrun's output as a further 100.
void expectPackageEvents(const QStringList &events, double lastStep, const QString &end, bool endOfStream) {
    SCOPED_TRACE(events.join(' ').toStdString());
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.first(), "start");
    EXPECT_EQ(events.last(), end);
    QList<double> figures;
    for (const QString &event : events.mid(1, events.size() - 2)) {
        ASSERT_TRUE(event.startsWith("progress ")) << event.toStdString();
        figures << event.mid(9).toDouble();
    }
    if (endOfStream) {
        ASSERT_FALSE(figures.isEmpty());
        EXPECT_EQ(figures.takeLast(), 100);
    }
    ASSERT_FALSE(figures.isEmpty()) << "dpkg's steps arrive as progress";
    const QList<double> steps {25, 50, 75, 90, 100};
    for (qsizetype i = 0; i < figures.size(); ++i) {
        EXPECT_TRUE(steps.contains(figures.at(i))) << figures.at(i);
        if (i > 0) {
            EXPECT_LT(figures.at(i - 1), figures.at(i));
        }
    }
    EXPECT_EQ(figures.last(), lastStep);
}

// A state dpkg leaves a package in when it could not finish, and after which apt refuses to work.
bool isUnfinished(const QString &state) {
    return state == "unpacked" || state == "half-configured" || state == "half-installed";
}

// Unpacks a package into the throw-away root with dpkg itself, as an earlier run that stopped
// half-way leaves it: unpacked, never configured.
bool unpackWithDpkg(const PakrunTestbed &bed, const QString &deb) {
    const QStringList command = bed.dpkgRootCommand();
    QProcess dpkg;
    dpkg.start(command.first(), command.mid(1) + QStringList {"--unpack", deb});
    return dpkg.waitForFinished(120000) && dpkg.exitStatus() == QProcess::NormalExit && dpkg.exitCode() == 0;
}

// Starts the runner and answers the ready block's error (nullopt once Pakrun is ready).
std::optional<Error> startRunner(TVKInstallationPackageRunner &runner, bool *called = nullptr) {
    bool done = false;
    std::optional<Error> result;
    runner.startInstallationScript([&](const std::optional<Error> &error) {
        done = true;
        result = error;
    });
    const bool came = waitFor([&] { return done; }, 120000);
    if (called)
        *called = came;
    if (!came)
        return Error(QStringLiteral("test"), -1);
    return result;
}

} // namespace

TEST(InstallationRoad, InstallsTwoSignedPackagesIntoAThrowAwayRoot) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    bed.useDpkgRoot();
    // Pakrun's own pause after each end-of-stream marker, as on a user's machine.
    bed.setEndOfStreamPause(std::nullopt);
    const QString one = bed.makeDeb("qz-test-one");
    const QString two = bed.makeDeb("qz-test-two");
    ASSERT_FALSE(one.isEmpty() || two.isEmpty());

    TVKInstallationPackageRunner runner(roadConfiguration(bed));
    const std::optional<Error> started = startRunner(runner);
    ASSERT_FALSE(started) << started->toString().toStdString();
    EXPECT_TRUE(runner.isRunning());
    EXPECT_FALSE(runner.isBusy());

    auto first = std::make_shared<PackageEvents>();
    auto second = std::make_shared<PackageEvents>();
    ASSERT_TRUE(runner.addInstallationTask(one, first));
    ASSERT_TRUE(runner.addInstallationTask(two, second));
    ASSERT_TRUE(runner.addInstallationTask(two, second)) << "a path added twice is kept once";
    EXPECT_EQ(runner.packages(), (QStringList {one, two}));
    runner.runInstallation();
    ASSERT_TRUE(waitFor([&] { return second->ended(); }, 180000)) << second->events.join(' ').toStdString();

    // dpkg's steps (unpacking, configuring) arrive as progress, up to the installed package's 100.
    expectPackageEvents(first->events, 100, "finish", false);
    expectPackageEvents(second->events, 100, "finish", true);
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(bed.installedPackages(), (QStringList {"qz-test-one", "qz-test-two"}));
    EXPECT_TRUE(QFileInfo::exists(bed.dpkgRoot() + "/usr/share/qz-test/qz-test-two"));
    EXPECT_FALSE(QFileInfo::exists(one));
    EXPECT_FALSE(QFileInfo::exists(two));
}

TEST(InstallationRoad, APackageThePackageToolRefusesIsReportedWithItsMessage) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    bed.useDpkgRoot();
    const QString one = bed.makeDeb("qz-test-one");
    const QString broken = bed.makeDeb("qz-test-broken", "qz-test-missing");
    TVKInstallationPackageRunner runner(roadConfiguration(bed));
    ASSERT_FALSE(startRunner(runner));
    auto first = std::make_shared<PackageEvents>();
    auto second = std::make_shared<PackageEvents>();
    ASSERT_TRUE(runner.addInstallationTask(one, first));
    ASSERT_TRUE(runner.addInstallationTask(broken, second));
    runner.runInstallation();
    ASSERT_TRUE(waitFor([&] { return second->ended(); }, 180000)) << second->events.join(' ').toStdString();

    expectPackageEvents(first->events, 100, "finish", false);
    // Unpacked, then refused at configuring for the missing dependency; judged at the refusal,
    // before the end of Pakrun's output.
    expectPackageEvents(second->events, 50, "error 5", false);
    const QString message = second->lastError.userInfo.value("InstallerErrorMessage").toString();
    EXPECT_TRUE(message.contains("qz-test-missing")) << message.toStdString();
    EXPECT_FALSE(message.contains("[---- installer error ----]")) << message.toStdString();
    EXPECT_FALSE(runner.isRunning());
    EXPECT_TRUE(bed.installedPackages().contains("qz-test-one"));
    EXPECT_FALSE(bed.installedPackages().contains("qz-test-broken"));
    EXPECT_FALSE(isUnfinished(bed.packageState("qz-test-broken"))) << "left " << bed.packageState("qz-test-broken").toStdString();
}

// dpkg refuses a package that is not the last: the run ends at it. The packages before it are
// installed and finished, the refused one alone gets the error with dpkg's reason, and nothing
// after it reaches dpkg's database; every downloaded package is deleted.
TEST(InstallationRoad, TheFirstRefusedPackageEndsTheRunAndIsTheOneBlamed) {
    struct Case {
        const char *name;
        QStringList packages;
        int broken;
    };
    const std::vector<Case> cases = {
        {"first of two", {"qz-test-broken", "qz-test-two"}, 0},
        {"middle of three", {"qz-test-one", "qz-test-broken", "qz-test-three"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PakrunTestbed bed;
        ASSERT_TRUE(bed.isValid());
        bed.useDpkgRoot();
        QStringList paths;
        for (const QString &name : c.packages)
            paths << bed.makeDeb(name, name == "qz-test-broken" ? "qz-test-missing" : QString());
        ASSERT_FALSE(paths.contains(QString()));
        TVKInstallationPackageRunner runner(roadConfiguration(bed));
        ASSERT_FALSE(startRunner(runner));
        std::vector<std::shared_ptr<PackageEvents>> events;
        for (const QString &path : paths) {
            events.push_back(std::make_shared<PackageEvents>());
            ASSERT_TRUE(runner.addInstallationTask(path, events.back()));
        }
        runner.runInstallation();
        const PackageEvents &broken = *events.at(size_t(c.broken));
        ASSERT_TRUE(waitFor([&] { return broken.ended(); }, 180000)) << broken.events.join(' ').toStdString();

        for (int i = 0; i < c.broken; ++i)
            expectPackageEvents(events.at(size_t(i))->events, 100, "finish", false);
        EXPECT_EQ(broken.events.constFirst(), "start");
        EXPECT_EQ(broken.events.constLast(), "error 5");
        const QString message = broken.lastError.userInfo.value("InstallerErrorMessage").toString();
        EXPECT_TRUE(message.contains("qz-test-missing")) << message.toStdString();
        for (size_t i = size_t(c.broken) + 1; i < events.size(); ++i)
            EXPECT_TRUE(events.at(i)->events.isEmpty()) << events.at(i)->events.join(' ').toStdString();
        EXPECT_FALSE(runner.isRunning());
        EXPECT_EQ(bed.installedPackages(), c.packages.mid(0, c.broken)) << "dpkg's database";
        EXPECT_FALSE(isUnfinished(bed.packageState("qz-test-broken")))
            << "left " << bed.packageState("qz-test-broken").toStdString();
        for (const QString &path : paths)
            EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(path); }, 60000)) << path.toStdString();
    }
}

// A package dpkg refuses after unpacking it is removed again, whatever stopped it; when even the
// removal fails (its own removal script fails too, or a package unpacked before depends on it),
// the alert's text begins with what is left and how to mend it, ahead of dpkg's reason: not the
// removal that just failed, but apt's repair.
TEST(InstallationRoad, ARefusedPackageIsNotLeftUnfinished) {
    struct Case {
        const char *name;
        QString depends;
        QList<QPair<QString, QByteArray>> scripts;
        const char *leftState; // nullptr: removed again
        bool dependentBefore = false; // a package depending on it is unpacked before the run
    };
    const QByteArray failing = "#!/bin/sh\necho 'this step fails' >&2\nexit 1\n";
    const std::vector<Case> cases = {
        {"a missing dependency (left unpacked)", "qz-test-missing", {}, nullptr},
        {"a failing configuration script (left half-configured)", {}, {{"postinst", failing}}, nullptr},
        {"a failing removal script too", {}, {{"postinst", failing}, {"prerm", failing}}, "half-configured"},
        {"a package unpacked before depends on it", {}, {{"postinst", failing}}, "half-configured", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PakrunTestbed bed;
        ASSERT_TRUE(bed.isValid());
        bed.useDpkgRoot();
        if (c.dependentBefore) {
            const QString dependent = bed.makeDeb("qz-test-dependent", "qz-test-refused");
            ASSERT_TRUE(unpackWithDpkg(bed, dependent));
            ASSERT_EQ(bed.packageState("qz-test-dependent"), "unpacked");
        }
        const QString refused = bed.makeDebWithScripts("qz-test-refused", c.scripts, c.depends);
        ASSERT_FALSE(refused.isEmpty());
        TVKInstallationPackageRunner runner(roadConfiguration(bed));
        ASSERT_FALSE(startRunner(runner));
        auto events = std::make_shared<PackageEvents>();
        ASSERT_TRUE(runner.addInstallationTask(refused, events));
        runner.runInstallation();
        ASSERT_TRUE(waitFor([&] { return events->ended(); }, 180000)) << events->events.join(' ').toStdString();
        EXPECT_EQ(events->events.constLast(), "error 5");
        const QString message = events->lastError.userInfo.value("InstallerErrorMessage").toString();
        const QString state = bed.packageState("qz-test-refused");
        if (!c.leftState) {
            EXPECT_FALSE(isUnfinished(state)) << "left " << state.toStdString();
            EXPECT_FALSE(message.contains("is left")) << message.toStdString();
            continue;
        }
        EXPECT_EQ(state, c.leftState);
        EXPECT_TRUE(message.startsWith(QStringLiteral("qz-test-refused:all is left %1 in the package database").arg(c.leftState)))
            << message.toStdString();
        EXPECT_FALSE(message.contains("--remove")) << "the removal that failed is no advice: " << message.toStdString();
        EXPECT_TRUE(message.contains("\"sudo apt --fix-broken install\"")) << message.toStdString();
        EXPECT_TRUE(message.contains("this step fails")) << "dpkg's own reason follows: " << message.toStdString();
    }
}

// An upgrade dpkg refuses after unpacking it takes the place of the version the user had before
// the run: that package is not removed (nothing of it would be left), whether it was installed
// or itself left unfinished earlier. The alert's text begins with what is left and how to mend
// it, ahead of dpkg's reason.
TEST(InstallationRoad, AFailedUpgradeIsLeftHalfConfiguredInTheEarlierVersionsPlace) {
    struct Case {
        const char *name;
        bool installedByTheRunner; // else unpacked with dpkg alone, never configured
        const char *earlierState;
    };
    const std::vector<Case> cases = {
        {"installed before", true, "installed"},
        {"left unpacked before", false, "unpacked"},
    };
    const QByteArray failing = "#!/bin/sh\necho 'this step fails' >&2\nexit 1\n";
    const QString payload = "/usr/share/qz-test/qz-test-upgrade";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PakrunTestbed bed;
        ASSERT_TRUE(bed.isValid());
        bed.useDpkgRoot();
        const QString earlier = bed.makeDebOfVersion("qz-test-upgrade", "1.0");
        const QString upgrade = bed.makeDebOfVersion("qz-test-upgrade", "2.0", {{"postinst", failing}});
        ASSERT_FALSE(earlier.isEmpty() || upgrade.isEmpty());
        if (c.installedByTheRunner) {
            TVKInstallationPackageRunner runner(roadConfiguration(bed));
            ASSERT_FALSE(startRunner(runner));
            auto events = std::make_shared<PackageEvents>();
            ASSERT_TRUE(runner.addInstallationTask(earlier, events));
            runner.runInstallation();
            ASSERT_TRUE(waitFor([&] { return events->ended(); }, 180000)) << events->events.join(' ').toStdString();
            ASSERT_EQ(events->events.constLast(), "finish");
        } else {
            ASSERT_TRUE(unpackWithDpkg(bed, earlier));
        }
        ASSERT_EQ(bed.packageState("qz-test-upgrade"), c.earlierState);

        TVKInstallationPackageRunner runner(roadConfiguration(bed));
        ASSERT_FALSE(startRunner(runner));
        auto events = std::make_shared<PackageEvents>();
        ASSERT_TRUE(runner.addInstallationTask(upgrade, events));
        runner.runInstallation();
        ASSERT_TRUE(waitFor([&] { return events->ended(); }, 180000)) << events->events.join(' ').toStdString();
        EXPECT_EQ(events->events.constLast(), "error 5");
        EXPECT_EQ(bed.packageState("qz-test-upgrade"), "half-configured") << "the package was removed";
        QFile file(bed.dpkgRoot() + payload);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the package's files were removed";
        EXPECT_EQ(file.readAll(), "2.0") << "dpkg unpacked the upgrade in the earlier version's place";
        const QString message = events->lastError.userInfo.value("InstallerErrorMessage").toString();
        EXPECT_TRUE(message.startsWith(QStringLiteral("qz-test-upgrade:all 2.0 is left half-configured in the package "
                                                      "database, in the place of version 1.0, which was %1 before")
                                           .arg(c.earlierState)))
            << message.toStdString();
        EXPECT_TRUE(message.contains("\"sudo apt --fix-broken install\"")) << message.toStdString();
        EXPECT_TRUE(message.contains("install version 1.0 again")) << message.toStdString();
        EXPECT_TRUE(message.contains("this step fails")) << "dpkg's own reason follows: " << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(upgrade)) << "the package is deleted either way";
    }
}

// A package's maintainer script prints every marker of the channel, on its output and on its
// error output, the package marker naming the package after it: each package is still read as
// what it was, installed or refused, and the package after it as itself.
TEST(InstallationRoad, PackageOutputCannotForgeTheStreamsMarkers) {
    struct Case {
        const char *name;
        int scriptStatus;
    };
    for (const Case &c : {Case {"installed", 0}, Case {"refused", 1}}) {
        SCOPED_TRACE(c.name);
        PakrunTestbed bed;
        ASSERT_TRUE(bed.isValid());
        bed.useDpkgRoot();
        const QString after = bed.makeDeb("qz-test-after");
        ASSERT_FALSE(after.isEmpty());
        QByteArray markers;
        for (const QString &marker : {TVKInstallerChannel::packageMarker(after), TVKInstallerChannel::ErrorMarker,
                                      TVKInstallerChannel::BeginOfStreamMarker, TVKInstallerChannel::EndOfStreamMarker})
            markers += "printf '%s' '" + marker.toUtf8() + "'\n";
        // The output's markers, then the error output's, the end marker last on both.
        const QByteArray script = "#!/bin/sh\n" + markers + "{\n" + markers + "} >&2\nexit " +
                                  QByteArray::number(c.scriptStatus) + "\n";
        const QString printing = bed.makeDebWithScripts("qz-test-printing", {{"postinst", script}});
        ASSERT_FALSE(printing.isEmpty());

        TVKInstallationPackageRunner runner(roadConfiguration(bed));
        ASSERT_FALSE(startRunner(runner));
        auto first = std::make_shared<PackageEvents>();
        auto second = std::make_shared<PackageEvents>();
        ASSERT_TRUE(runner.addInstallationTask(printing, first));
        ASSERT_TRUE(runner.addInstallationTask(after, second));
        runner.runInstallation();
        PackageEvents &last = c.scriptStatus == 0 ? *second : *first;
        ASSERT_TRUE(waitFor([&] { return last.ended(); }, 180000))
            << first->events.join(' ').toStdString() << " / " << second->events.join(' ').toStdString();

        if (c.scriptStatus == 0) {
            expectPackageEvents(first->events, 100, "finish", false);
            expectPackageEvents(second->events, 100, "finish", true);
            EXPECT_EQ(bed.installedPackages(), (QStringList {"qz-test-after", "qz-test-printing"}));
            continue;
        }
        EXPECT_EQ(first->events.constFirst(), "start");
        EXPECT_EQ(first->events.constLast(), "error 5");
        EXPECT_TRUE(second->events.isEmpty()) << second->events.join(' ').toStdString();
        const QString message = first->lastError.userInfo.value("InstallerErrorMessage").toString();
        // The script's error output is part of dpkg's reason, as it printed it.
        EXPECT_TRUE(message.contains(TVKInstallerChannel::EndOfStreamMarker.trimmed())) << message.toStdString();
        EXPECT_TRUE(bed.installedPackages().isEmpty()) << bed.installedPackages().join(' ').toStdString();
    }
}

TEST(InstallationRoad, PakrunKilledMidInstallIsReported) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString pids = bed.path("pids");
    const QString slow = bed.makeFakePackage("slow", {"pids " + pids, "out started", "sleep 300"});
    TVKInstallationPackageRunner runner(roadConfiguration(bed));
    ASSERT_FALSE(startRunner(runner));
    auto events = std::make_shared<PackageEvents>();
    ASSERT_TRUE(runner.addInstallationTask(slow, events));
    runner.runInstallation();
    ASSERT_TRUE(waitFor([&] { return events->events.contains("start") && QFileInfo(pids).size() > 0; }, 120000));

    QFile file(pids);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> ids = file.readAll().trimmed().split(' ');
    ASSERT_EQ(ids.size(), 2);
    ::kill(pid_t(ids.at(0).toLongLong()), SIGKILL);  // Pakrun
    ::kill(pid_t(ids.at(1).toLongLong()), SIGKILL);  // the package tool it left behind
    ASSERT_TRUE(waitFor([&] { return events->ended(); }, 60000)) << events->events.join(' ').toStdString();
    EXPECT_EQ(events->events.last(), "error 5");
    EXPECT_EQ(events->lastError.userInfo.value("InstallerErrorMessage").toString(), "The installer tool ended unexpectedly");
    EXPECT_FALSE(runner.isRunning()) << "nothing holds Pravon's quit any more";
}

TEST(InstallationRoad, StartFailuresReachTheReadyBlock) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    // A program with the right signature that never speaks.
    const QString silent = bed.makeFakePackage("silent", {"#!/bin/sh", "sleep 300"});
    QFile::setPermissions(silent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The real tool, copied without its signature.
    const QString unsignedCopy = bed.path("pakrun-unsigned");
    ASSERT_TRUE(QFile::copy(PakrunTestbed::pakrunPath(), unsignedCopy));

    struct Case {
        const char *name;
        QString tool;
        SimulatedElevationBackend::Answer answer;
        int code;
    };
    const std::vector<Case> cases = {
        {"authorization cancelled", PakrunTestbed::pakrunPath(), SimulatedElevationBackend::Answer::Cancel, 2},
        {"no elevation here", PakrunTestbed::pakrunPath(), SimulatedElevationBackend::Answer::Unavailable, 5},
        {"tool without our signature", unsignedCopy, SimulatedElevationBackend::Answer::Grant, 5},
        {"tool that never becomes ready", silent, SimulatedElevationBackend::Answer::Grant, 5},
    };
    for (const Case &c : cases) {
        TVKInstallationPackageRunner::Configuration configuration = roadConfiguration(bed, c.answer);
        configuration.pakrunPath = c.tool;
        // The tool that never becomes ready is waited for a short time of the test's own; the
        // others fail before any wait for readiness ends.
        configuration.readyTimeLimit = c.tool == silent ? std::chrono::seconds(1) : std::chrono::seconds(3);
        TVKInstallationPackageRunner runner(configuration);
        bool called = false;
        const std::optional<Error> error = startRunner(runner, &called);
        ASSERT_TRUE(called) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain, "com.qz.software_installation") << c.name;
        EXPECT_EQ(error->code, c.code) << c.name;
        EXPECT_FALSE(runner.isRunning()) << c.name;
        EXPECT_FALSE(runner.isBusy()) << c.name;
    }
}

TEST(InstallationRoad, APackageFailingPravonsCheckIsNeverSent) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString good = bed.makeFakePackage("good", {"out installed-good"});
    const QString bad = bed.makeFakePackage("bad", {"out installed-bad"}, false);
    TVKInstallationPackageRunner runner(roadConfiguration(bed));
    ASSERT_FALSE(startRunner(runner));
    auto events = std::make_shared<PackageEvents>();
    ASSERT_TRUE(runner.addInstallationTask(good, events));
    ASSERT_TRUE(runner.addInstallationTask(bad, events));
    EXPECT_FALSE(runner.addInstallationTask(bed.path("downloads/none.deb"), events));
    runner.runInstallation();
    ASSERT_TRUE(waitFor([&] { return events->ended(); }, 120000));
    EXPECT_EQ(events->events, (QStringList {"error 5"}));
    EXPECT_FALSE(runner.isRunning());
    EXPECT_TRUE(QFileInfo::exists(good)) << "nothing went to Pakrun, so nothing was installed or deleted";
}

// A package whose path breaks the line of its package marker is never named to Pravon: the run
// ends well, the package named before it finishes, and the unnamed ones fail with Pakrun's end
// instead of waiting for ever (two of them, so that each hears of its own).
TEST(InstallationRoad, PackagesPakrunNeverNamedFailWhenTheRunEndsWell) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString named = bed.makeFakePackage("named", {"out installed-named"});
    const QString unnamed = bed.makeFakePackage("line\nbreak", {"out installed-unnamed"});
    const QString another = bed.makeFakePackage("another\nline", {"out installed-another"});
    ASSERT_FALSE(named.isEmpty() || unnamed.isEmpty() || another.isEmpty());
    TVKInstallationPackageRunner runner(roadConfiguration(bed));
    ASSERT_FALSE(startRunner(runner));
    auto first = std::make_shared<PackageEvents>();
    auto second = std::make_shared<PackageEvents>();
    auto third = std::make_shared<PackageEvents>();
    ASSERT_TRUE(runner.addInstallationTask(named, first));
    ASSERT_TRUE(runner.addInstallationTask(unnamed, second));
    ASSERT_TRUE(runner.addInstallationTask(another, third));
    runner.runInstallation();
    // The reports of the run's end all come in the one call that ends it.
    ASSERT_TRUE(waitFor([&] { return first->ended(); }, 120000)) << first->events.join(' ').toStdString();
    ASSERT_TRUE(waitFor([&] { return !runner.isRunning(); }, 120000));

    EXPECT_EQ(first->events.constFirst(), "start");
    EXPECT_EQ(first->events.constLast(), "finish");
    EXPECT_EQ(second->events, (QStringList {"error 5"}));
    EXPECT_EQ(second->lastError.userInfo.value("InstallerErrorMessage").toString(),
              "The installer tool ended without installing line\nbreak.deb");
    EXPECT_EQ(third->events, (QStringList {"error 5"}));
    EXPECT_EQ(third->lastError.userInfo.value("InstallerErrorMessage").toString(),
              "The installer tool ended without installing another\nline.deb");
    EXPECT_FALSE(QFileInfo::exists(unnamed)) << "Pakrun did take the unnamed package";
}

// The package list separates its paths with ';': a path holding one would reach Pakrun as other
// packages than the one handed over, so it is refused before anything is sent.
TEST(InstallationRoad, APathHoldingTheListSeparatorIsRefused) {
    PakrunTestbed bed;
    ASSERT_TRUE(bed.isValid());
    const QString split = bed.makeFakePackage("one;two", {"out installed"});
    ASSERT_TRUE(QFileInfo::exists(split));
    TVKInstallationPackageRunner runner(roadConfiguration(bed));
    EXPECT_FALSE(runner.addInstallationTask(split, std::make_shared<PackageEvents>()));
    EXPECT_TRUE(runner.packages().isEmpty());
}

} // namespace pravon::test
