// The web-setup manager in the isolated network with avahi-daemon: a manager made for the test
// printer finds its scanner service ("_scanner._tcp" published by avahi-publish under the
// printer's name) and marks every device URI as scanning, and without such a service the check
// ends within its limit with nothing marked. The end-to-end path: the manager runs the software
// task and the local task with the scripted plug-ins, and quitting with two managers alive ends
// cleanly, also when one of them never finishes its shutdown.
#include "base/termination/TVKAppTerminationManager.h"
#include "tests/support/AvahiPublisher.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/RunLoopWait.h"
#include "tests/websetup/WebSetupPrinter.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "websetup/TVKLocalSetupTask.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/TVKNimboSetupManagersCache.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::WebSetupPrinter;
using test::WebSetupTestEnvironment;

QString testPrinterName() {
    return qEnvironmentVariable("IPPEVE_NAME", QStringLiteral("QZ Test Printer"));
}

// The test printer as discovery hands it over: found over DNS-SD, printing, not scanning.
std::shared_ptr<WebSetupPrinter> testPrinter(const QString &name) {
    auto printer =
        WebSetupPrinter::make(QStringLiteral("ipp://127.0.0.1:%1/ipp/print")
                                  .arg(qEnvironmentVariable("IPPEVE_PORT", QStringLiteral("8501"))),
                              TVKPrinterLocationTypeBonjour);
    printer->ident = name;
    printer->model = QStringLiteral("QZ Model 400");
    return printer;
}

// Published and not: the attribute follows the service, for every device URI; the check always
// ends (the daemon reports a service it cannot find, else the 10-second limit ends it).
TEST(SetupManagerPeer, ScannerServiceOfTheTestPrinter) {
    struct Row {
        const char *name;
        QString serviceName;
        bool publish;
        bool scanning;
    };
    const std::vector<Row> rows = {
        {"published", testPrinterName(), true, true},
        {"not published", testPrinterName() + QStringLiteral(" without scanner"), false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<test::AvahiPublisher> scanner;
        if (row.publish) {
            scanner = std::make_unique<test::AvahiPublisher>(row.serviceName, QStringLiteral("_scanner._tcp"),
                                                             9500, QStringList{});
            ASSERT_TRUE(scanner->waitEstablished());
        }
        WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
        world.script({"end"});
        TVKAppTerminationManager terminationManager;
        TVKNimboSetupManagersCache cache(world.environment(), terminationManager);
        auto printer = testPrinter(row.serviceName);
        const std::shared_ptr<TVKNimboSetupManager> manager = cache.startSetupForPrinter(printer);
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(manager->isResolvingAdditionalDeviceCapabilities());
        // The daemon's own answer or the 10-second limit ends it.
        EXPECT_TRUE(test::spinUntil([&] { return !manager->isResolvingAdditionalDeviceCapabilities(); },
                                    std::chrono::seconds(40)));
        for (const QString &uri : manager->deviceURLs())
            EXPECT_EQ(
                manager->taskHost()->deviceAttributeForName(QStringLiteral("KytoSupportsScanning"), uri),
                row.scanning ? QVariant(true) : QVariant());
    }
}

// Done-when: the manager of the test printer resolves its scanner service, runs the software
// task and the local task; the application's quit with two managers alive ends cleanly (the
// local task's finish block ran off the main thread: it writes only the plug-in's journal, as the
// host may be called on the main thread alone), and also with one whose shutdown never ends.
TEST(SetupManagerPeer, SetupRunsAndTheQuitEndsWithTwoManagersAlive) {
    // A scanner service of its own: the case above, run beside this one on the same daemon,
    // publishes and withdraws one under the test printer's name; what this case resolves does not
    // hang on how the daemon treats two publishers of one name.
    const QString name = testPrinterName() + QStringLiteral(" (setup run)");
    test::AvahiPublisher scanner(name, QStringLiteral("_scanner._tcp"), 9500, {});
    ASSERT_TRUE(scanner.waitEstablished());
    for (const char *secondSession : {"shutdown:later", "shutdown:never"}) {
        SCOPED_TRACE(secondSession);
        test::ScopedProgramLogger log;
        WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
        world.script({"task:SetupDeviceSoftware", "end", "shutdown:later"},
                     {"progress:Checking", "controller:LocalSetup"});
        TVKAppTerminationManager terminationManager;
        TVKNimboSetupManagersCache cache(world.environment(), terminationManager, std::chrono::seconds(3));

        const std::shared_ptr<TVKNimboSetupManager> manager =
            cache.startSetupForPrinter(testPrinter(name));
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(test::spinUntil(
            [&] {
                return manager->taskHost()
                    ->deviceAttributeForName(QStringLiteral("KytoSupportsScanning"),
                                             manager->deviceURLs().first())
                    .isValid();
            },
            std::chrono::seconds(40)));

        // The online setup hands its software task over; the software screens finish it.
        manager->startSetupDeviceSoftware(test::resolveNextTask(*manager));
        EXPECT_TRUE(manager->isSetupSoftwareStarted());
        manager->setQZSoftwareInstalled(true);
        manager->completeSetupDeviceSoftware();

        // The local task resolves and runs to completion.
        const std::shared_ptr<TVKLocalSetupTask> local = manager->localSetupTask();
        ASSERT_NE(local, nullptr);
        bool resolved = false;
        local->startResolveTask({}, [&] { resolved = true; });
        ASSERT_TRUE(resolved);
        ASSERT_NE(local->taskController(), nullptr);
        local->taskController()->startTask(nullptr, [&](int status, const KytoTaskResults &results) {
            local->handleTaskCompletion(status, results);
        });
        EXPECT_TRUE(local->isTaskCompleted());
        manager->setLocalSetupCompleted(true);

        // A second device's manager, alive at the quit.
        world.setupSequence().setScript({"end", secondSession});
        auto other = testPrinter(name + QStringLiteral(" (second)"));
        other->place = TVKPrinterLocationTypeUSB;
        const std::shared_ptr<TVKNimboSetupManager> second = cache.startSetupForPrinter(other);
        ASSERT_NE(second, nullptr);

        bool quit = false;
        terminationManager.terminateWithCompletion([&] { quit = true; });
        EXPECT_FALSE(quit);
        EXPECT_TRUE(test::spinUntil([&] { return quit; }, std::chrono::seconds(60)));
        EXPECT_EQ(cache.state(), TVKNimboSetupManagersCache::ShutDown);
        const QStringList journal = world.setupSequence().journal();
        EXPECT_EQ(journal.count(QStringLiteral("shutDown")), 2);
        EXPECT_TRUE(journal.contains(QStringLiteral("finish:SetupDeviceSoftware")));
        EXPECT_TRUE(world.localTask().journal().contains(QStringLiteral("finishBlock")));
        EXPECT_FALSE(local->isShutdownInProgress());
        EXPECT_EQ(log->count(unsigned(LogLevel::Error), QStringLiteral("did not finish")),
                  QString::fromLatin1(secondSession) == QLatin1String("shutdown:never") ? 1 : 0);
    }
}

} // namespace
} // namespace pravon
