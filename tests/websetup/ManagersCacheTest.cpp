// The web-setup managers cache with the real termination manager: its states 0 to 2 through a
// quit with no manager, with managers that finish shutting down later, with one whose shutdown
// never ends (the quit goes on after the bound, and the log names it), single shutdowns by
// screens, and the requests it refuses once quitting has begun.
#include "base/termination/TVKAppTerminationManager.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/RunLoopWait.h"
#include "tests/websetup/WebSetupPrinter.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/TVKNimboSetupManagersCache.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::WebSetupPrinter;
using test::WebSetupTestEnvironment;

std::shared_ptr<WebSetupPrinter> printer(int n) {
    return WebSetupPrinter::make(QStringLiteral("ipp://192.168.0.%1/ipp/print").arg(n),
                                 TVKPrinterLocationTypeUSB);
}

int count(const QStringList &journal, const char *entry) {
    return int(journal.count(QString::fromLatin1(entry)));
}

// Each quit: how many managers and how their sessions end; the cache's state right after the
// termination manager asked it, and that the quit completes (at once or once they are done).
TEST(ManagersCache, QuitWaitsForTheManagersShutdown) {
    struct Row {
        const char *name;
        QStringList sessionEnds; // one per manager: "", "shutdown:later" or "shutdown:never"
        TVKNimboSetupManagersCache::State stateWhileAsked;
        bool quitAtOnce;
        int notFinishedLogged;
    };
    using S = TVKNimboSetupManagersCache::State;
    const std::vector<Row> rows = {
        {"no manager", {}, S::ShutDown, true, 0},
        {"two managers finishing at once", {"", ""}, S::ShutDown, true, 0},
        {"two managers finishing later", {"shutdown:later", "shutdown:later"}, S::ShuttingDown, false, 0},
        {"one manager never finishing", {"shutdown:later", "shutdown:never"}, S::ShuttingDown, false, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::ScopedProgramLogger log;
        WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
        TVKAppTerminationManager terminationManager;
        TVKNimboSetupManagersCache cache(world.environment(), terminationManager, std::chrono::seconds(1));
        ASSERT_EQ(terminationManager.terminationAgents().size(), 1u);
        EXPECT_TRUE(cache.canTerminate());
        std::vector<std::shared_ptr<TVKNimboSetupManager>> managers;
        world.script({"end"});
        for (qsizetype i = 0; i < row.sessionEnds.size(); ++i) {
            world.setupSequence().setScript({"end", row.sessionEnds[i]});
            managers.push_back(cache.startSetupForPrinter(printer(int(i) + 1)));
            ASSERT_NE(managers.back(), nullptr);
        }
        EXPECT_EQ(cache.setupManagers().size(), managers.size());
        EXPECT_EQ(cache.state(), S::Running);

        bool quit = false;
        QElapsedTimer clock;
        clock.start();
        terminationManager.terminateWithCompletion([&] { quit = true; });
        EXPECT_EQ(cache.state(), row.stateWhileAsked);
        EXPECT_EQ(quit, row.quitAtOnce);
        // Quitting has begun: no manager is made any more.
        EXPECT_EQ(cache.startSetupForPrinter(printer(9)), nullptr);
        EXPECT_TRUE(test::spinUntil([&] { return quit; }));
        EXPECT_EQ(cache.state(), S::ShutDown);
        EXPECT_TRUE(terminationManager.terminationAgents().empty());
        EXPECT_EQ(terminationManager.state(), TVKAppTerminationManager::Terminated);
        EXPECT_EQ(count(world.setupSequence().journal(), "shutDown"), int(managers.size()));
        if (row.notFinishedLogged) {
            // Not before the bound.
            EXPECT_GE(clock.elapsed(), 900);
            EXPECT_EQ(log->count(unsigned(LogLevel::Error), managers.back()->deviceURLs().first()),
                      1);
            EXPECT_EQ(cache.setupManagers().size(), 1u);
        } else {
            EXPECT_EQ(log->count(unsigned(LogLevel::Error), "did not finish"), 0);
            EXPECT_TRUE(cache.setupManagers().empty());
        }
        // A full shutdown after the end answers at once; single ones do nothing.
        bool again = false;
        cache.shutDownAllWithCompletion([&] { again = true; });
        EXPECT_TRUE(again);
        for (const auto &manager : managers)
            cache.shutDownSetupForManager(manager);
        EXPECT_EQ(count(world.setupSequence().journal(), "shutDown"), int(managers.size()));
    }
}

// A screen's single shutdown leaves the cache running; a manager the cache never made is not
// touched; a quit during a single shutdown shuts the manager down once more and its first end
// lets the quit go on; a second full-shutdown request runs with the first.
TEST(ManagersCache, SingleShutdownsAndAQuitDuringOne) {
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    TVKAppTerminationManager terminationManager;
    TVKNimboSetupManagersCache cache(world.environment(), terminationManager);
    world.script({"end", "shutdown:later"});
    auto first = cache.startSetupForPrinter(printer(1));
    auto second = cache.startSetupForPrinter(printer(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    auto stranger = TVKNimboSetupManager::setupManagerWithPrinter(printer(3), world.environment());
    ASSERT_NE(stranger, nullptr);
    world.setupSequence().clearJournal();
    cache.shutDownSetupForManager(stranger);
    cache.shutDownSetupForManager(nullptr);
    EXPECT_TRUE(world.setupSequence().journal().isEmpty());

    cache.shutDownSetupForManager(first);
    EXPECT_TRUE(test::spinUntil([&] { return cache.setupManagers().size() == 1; }));
    EXPECT_EQ(cache.state(), TVKNimboSetupManagersCache::Running);
    EXPECT_EQ(cache.setupManagers().count(second), 1u);

    world.setupSequence().clearJournal();
    cache.shutDownSetupForManager(second);
    QStringList ends;
    cache.shutDownAllWithCompletion([&] { ends << "first request"; });
    EXPECT_EQ(cache.state(), TVKNimboSetupManagersCache::ShuttingDown);
    cache.shutDownAllWithCompletion([&] { ends << "second request"; });
    cache.shutDownAllWithCompletion(nullptr);
    EXPECT_EQ(count(world.setupSequence().journal(), "shutDown"), 2);
    EXPECT_TRUE(test::spinUntil([&] { return cache.state() == TVKNimboSetupManagersCache::ShutDown; }));
    EXPECT_EQ(ends, (QStringList{"first request", "second request"}));
    EXPECT_TRUE(cache.setupManagers().empty());
}

} // namespace
} // namespace pravon
