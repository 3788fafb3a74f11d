// The scanner watch over a simulated backend: the first listing reports every scanner, later
// ones what appeared and went away; listings never run on the main thread; a failing listing
// changes nothing; nothing is reported after stop, and a new start reports everything again;
// stop returns at once while a slow listing runs, and that listing's answer is dropped, also when it
// ends while the program exits; and stop waits for a finished listing still being read.
#include "platform/scan/ScannerDeviceWatcher.h"
#include "platform/scan/ScannerDeviceNames.h"
#include "platform/scan/SimulatedScannerBackend.h"
#include "tests/support/RunLoopWait.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace pravon::test {

namespace {

const ScannerDeviceEntry kNetworkScanner{"airscan:e0:QZ Model 400", "eSCL", "QZ Model 400", "ip=127.0.0.1"};
const ScannerDeviceEntry kMakersScanner{"qz:libusb:001:004", "QZ", "Model 400", "multi-function peripheral"};
const ScannerDeviceEntry kVirtualScanner{"test:0", "Noname", "frontend-tester", "virtual device"};

struct WatchLog {
    QStringList events; // "+name" and "-name" in the order reported
    std::vector<bool> more;

    ScannerDeviceWatcher::Handlers handlers() {
        ScannerDeviceWatcher::Handlers h;
        h.added = [this](const ScannerDevice &d, bool moreComing) {
            events << QLatin1Char('+') + d.name();
            more.push_back(moreComing);
        };
        h.removed = [this](const ScannerDevice &d, bool moreGoing) {
            events << QLatin1Char('-') + d.name();
            more.push_back(moreGoing);
        };
        return h;
    }
};

// A short interval keeps the tests quick; every wait is for an outcome, with a long limit.
constexpr Seconds kQuickInterval{0.02};

} // namespace

TEST(ScannerDeviceWatcher, ReportsScannersAsTheyComeAndGo) {
    auto backend = SimulatedScannerBackend::make();
    backend->setDevices({kNetworkScanner, kVirtualScanner});
    auto watcher = ScannerDeviceWatcher::make(backend, UsbPortPaths(), kQuickInterval);
    WatchLog log;
    watcher->start(log.handlers());
    ASSERT_TRUE(spinUntil([&] { return log.events.size() == 2; }));
    EXPECT_EQ(log.events, (QStringList{"+airscan:e0:QZ Model 400", "+test:0"}));
    EXPECT_EQ(log.more, (std::vector<bool>{true, false}));

    // One change of the backend's list, so that one listing sees both (a listing between two
    // separate changes would report them in the order made).
    backend->setDevices({kNetworkScanner, kMakersScanner});
    ASSERT_TRUE(spinUntil([&] { return log.events.size() == 4; }));
    EXPECT_EQ(log.events.mid(2), (QStringList{"-test:0", "+qz:libusb:001:004"}));

    // Listings that change nothing report nothing.
    const int listings = backend->listingCount();
    ASSERT_TRUE(pollUntil([&] { return backend->listingCount() >= listings + 3; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(log.events.size(), 4);
    EXPECT_FALSE(backend->listedOnMainThread());
    watcher->stop();
}

// With an hour between polls, a scanner that appears is reported only when someone asks for a
// listing; asking while not watching does nothing.
TEST(ScannerDeviceWatcher, ListSoonListsWithoutWaitingTheInterval) {
    auto backend = SimulatedScannerBackend::make();
    backend->setDevices({kNetworkScanner});
    auto watcher = ScannerDeviceWatcher::make(backend, UsbPortPaths(), Seconds(3600.0));
    watcher->listSoon();
    WatchLog log;
    watcher->start(log.handlers());
    ASSERT_TRUE(spinUntil([&] { return log.events.size() == 1; }));
    ASSERT_TRUE(pollUntil([&] { return backend->listingCount() == 1; }));

    backend->addDevice(kMakersScanner);
    watcher->listSoon();
    ASSERT_TRUE(spinUntil([&] { return log.events.size() == 2; }));
    EXPECT_EQ(log.events.last(), QStringLiteral("+qz:libusb:001:004"));
    EXPECT_EQ(backend->listingCount(), 2);
    watcher->stop();
}

TEST(ScannerDeviceWatcher, AFailingListingChangesNothing) {
    auto backend = SimulatedScannerBackend::make();
    backend->setDevices({kNetworkScanner});
    auto watcher = ScannerDeviceWatcher::make(backend, UsbPortPaths(), kQuickInterval);
    WatchLog log;
    watcher->start(log.handlers());
    ASSERT_TRUE(spinUntil([&] { return log.events.size() == 1; }));

    backend->setFailure(Error::make(ScannerErrorDomain, 9, QStringLiteral("I/O error")));
    const int listings = backend->listingCount();
    ASSERT_TRUE(pollUntil([&] { return backend->listingCount() >= listings + 3; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(log.events, QStringList{"+airscan:e0:QZ Model 400"});

    // Back again: still the same scanner, so nothing new; a change after it is reported.
    backend->setFailure(std::nullopt);
    backend->addDevice(kVirtualScanner);
    ASSERT_TRUE(spinUntil([&] { return log.events.size() == 2; }));
    EXPECT_EQ(log.events.last(), QStringLiteral("+test:0"));
}

TEST(ScannerDeviceWatcher, StopEndsTheReportsAndAStartReportsEverythingAgain) {
    auto backend = SimulatedScannerBackend::make();
    backend->setDevices({kNetworkScanner});
    auto watcher = ScannerDeviceWatcher::make(backend, UsbPortPaths(), kQuickInterval);
    WatchLog log;
    // A handler that stops the watch: the rest of that listing is not reported.
    ScannerDeviceWatcher::Handlers handlers = log.handlers();
    const auto record = handlers.added;
    handlers.added = [&, record](const ScannerDevice &d, bool more) {
        record(d, more);
        watcher->stop();
    };
    backend->addDevice(kVirtualScanner);
    watcher->start(handlers);
    ASSERT_TRUE(spinUntil([&] { return !log.events.isEmpty(); }));
    EXPECT_FALSE(watcher->isWatching());
    // The stopped watch's worker ends (a listing it had begun before the stop may finish first):
    // then only the test and the watcher hold the backend.
    ASSERT_TRUE(pollUntil([&] { return backend.use_count() == 2; }));
    const int listings = backend->listingCount();
    backend->removeDevice(kNetworkScanner.name);
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(log.events, QStringList{"+airscan:e0:QZ Model 400"});
    EXPECT_EQ(backend->listingCount(), listings);

    WatchLog second;
    watcher->start(second.handlers());
    ASSERT_TRUE(spinUntil([&] { return second.events.size() == 1; }));
    EXPECT_EQ(second.events, QStringList{"+test:0"});
}

TEST(ScannerDeviceWatcher, StopReturnsAtOnceWhileAListingRunsAndDropsItsAnswer) {
    auto backend = SimulatedScannerBackend::make();
    backend->setDevices({kNetworkScanner});
    backend->holdListings(true);
    auto watcher = ScannerDeviceWatcher::make(backend, UsbPortPaths(), kQuickInterval);
    WatchLog log;
    watcher->start(log.handlers());
    ASSERT_TRUE(pollUntil([&] { return backend->heldListings() == 1; }));

    // Ends the held listing once stop() has returned, or after a long while, so that a stop that
    // waits for the listing returns at last (and the test then fails instead of hanging).
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    std::thread releaser([&] {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::seconds(60), [&] { return stopped; });
        backend->holdListings(false);
    });
    watcher->stop();
    const int listingsRunningAtStop = backend->heldListings();
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    wake.notify_all();
    releaser.join();
    EXPECT_EQ(listingsRunningAtStop, 1) << "stop() waited for the listing to end";
    EXPECT_FALSE(watcher->isWatching());

    // The worker finishes its listing on its own, reports nothing and lists no more: once it has
    // ended, nothing but the test holds the backend.
    watcher.reset();
    ASSERT_TRUE(pollUntil([&] { return backend.use_count() == 1; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(backend->listingCount(), 1);
}

// A listing that ended just before stop() is still being read (its USB scanners' places in the
// device tree) when stop() is called. stop() returns only once that reading is over: after it
// the program may exit, and the reading uses the program's statics. The tree's "busnum" here is a
// pipe, so the reading waits inside the tree until the test lets it go on.
TEST(ScannerDeviceWatcher, StopWaitsForAFinishedListingBeingRead) {
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("1-2")));
    const QByteArray busnum = QFile::encodeName(tree.filePath(QStringLiteral("1-2/busnum")));
    ASSERT_EQ(::mkfifo(busnum.constData(), 0600), 0);
    QFile devnum(tree.filePath(QStringLiteral("1-2/devnum")));
    ASSERT_TRUE(devnum.open(QIODevice::WriteOnly));
    devnum.write("4\n");
    devnum.close();
    // True once the worker has the pipe open for reading: a writer's non-blocking open then works.
    const auto openForWriting = [&] { return ::open(busnum.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); };

    auto backend = SimulatedScannerBackend::make();
    backend->setDevices({kMakersScanner});
    auto watcher = ScannerDeviceWatcher::make(backend, UsbPortPaths(tree.path()), kQuickInterval);
    WatchLog log;
    watcher->start(log.handlers());

    // The releaser holds the pipe's writing end from the moment the worker reads it (the worker's
    // read then waits for its bytes), and writes them a while after.
    std::atomic<bool> reading{false};
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        int fd = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((fd = openForWriting()) < 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        reading = fd >= 0;
        // A stop() that does not wait returns within this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;
        if (fd >= 0) {
            (void)!::write(fd, "1\n", 2);
            ::close(fd);
        }
    });
    const bool workerReading = pollUntil([&] { return reading.load(); });
    watcher->stop();
    const bool readingOverAtStop = released;
    releaser.join();
    ASSERT_TRUE(workerReading);
    EXPECT_TRUE(readingOverAtStop) << "stop() returned while the listing's answer was being read";

    // The answer read after stop() is dropped.
    watcher.reset();
    ASSERT_TRUE(pollUntil([&] { return backend.use_count() == 1; }));
    EXPECT_TRUE(log.events.isEmpty());
}

// A listing still running when the program quits (stop() no longer waits for it) must not reach
// what the program's exit has already destroyed. The child process below quits while its stopped
// watch's listing is held, and lets the listing end only after the exit has destroyed the
// program's statics (an exit handler registered before them runs after their destructors).
namespace {
std::shared_ptr<SimulatedScannerBackend> exitingBackend;
void releaseListingDuringExit() {
    exitingBackend->holdListings(false);
    // Until the dropped worker has ended (nothing else holds the backend then); the run loop is
    // gone by now, so this waits by sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (exitingBackend.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
} // namespace

TEST(ScannerDeviceWatcherDeathTest, AListingThatEndsWhileTheProgramExitsTouchesNothingOfIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            exitingBackend = SimulatedScannerBackend::make();
            std::atexit(releaseListingDuringExit);
            // The names' statics are made after the handler was registered, so they are
            // destroyed before it runs.
            (void)ScannerDeviceNames::describe(kNetworkScanner, UsbPortPaths());
            exitingBackend->setDevices({kNetworkScanner, kMakersScanner});
            exitingBackend->holdListings(true);
            auto watcher = ScannerDeviceWatcher::make(exitingBackend, UsbPortPaths(), kQuickInterval);
            WatchLog log;
            watcher->start(log.handlers());
            pollUntil([] { return exitingBackend->heldListings() == 1; });
            watcher->stop();
            watcher.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace pravon::test
