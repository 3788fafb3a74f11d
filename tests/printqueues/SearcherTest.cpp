// The queue searchers over a simulated print system and scripted loads. The device searcher: its
// target choice, its reports of changes and of added queues, a failed load that changes nothing
// but is reported on its own (on the first poll as on later ones), stopping and starting over, the
// queues read off the searcher's thread (a read that comes back after a stop is dropped); the PPDs
// read only for the queues the block needs and side by side, one that cannot be read unknown (not
// driverless) and told as the print server's, and a poll the server does not answer told within
// its limit. The printer-queue searcher: its tracked queue, read off its thread, and its reports
// of new queue names (all at the first check, then only new ones).
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/inventory/TVKDeviceQueueSearcher.h"
#include "printqueues/inventory/TVKPrinterQueueSearcher.h"
#include "tests/printqueues/ScriptedQueuesLoader.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/RunLoopWait.h"

#include <QHash>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace pravon;
using namespace pravon::test;

namespace {

const QByteArray kMakersQueuePPD = "*cupsFilter: \"application/vnd.cups-raster 0 /opt/qz/filter/r\"\n";
const QByteArray kGenericQueuePPD = "*cupsFilter: \"application/pdf 0 -\"\n";
const QByteArray kAirPrintQueuePPD = "*cupsFilter: \"image/urf 0 -\"\n";

void addQueue(SimulatedPrintSystemBackend &system, const QString &id, const QByteArray &ppd) {
    SimulatedPrintSystemBackend::Queue q;
    q.printer.identifier = id;
    q.printer.deviceURI = "ipp://10.0.0.5/" + id;
    q.ppd = ppd;
    q.papers = {{"iso-a4", "A4", 595.28, 841.89, 12, 12, 12, 12}};
    system.addQueue(q);
}

struct Recorder : TVKDeviceQueueSearcherDelegate {
    int changes = 0;
    QList<QSet<QString>> added;
    QList<Error> failures;
    QList<TVKPrintQueueFailure> told;
    std::function<void(TVKDeviceQueueSearcher &)> onChange;
    void deviceQueueSearcherDidFoundTargetQueueChange(TVKDeviceQueueSearcher &searcher) override {
        ++changes;
        if (onChange)
            onChange(searcher);
    }
    void deviceQueueSearcherDidFoundAddedNonTargetQueues(TVKDeviceQueueSearcher &,
                                                         const QSet<QString> &ids) override {
        added.append(ids);
    }
    void deviceQueueSearcherDidFailToLoadQueues(TVKDeviceQueueSearcher &, const TVKPrintQueueFailure &failure) override {
        failures.append(failure.error);
        told.append(failure);
    }
};

// The searchers' wait between polls here: short, so that the tests wait for outcomes rather than
// for the product's second between polls.
constexpr Seconds kQuickPoll{0.1};

struct Fixture {
    QueueLoadScript script;
    std::shared_ptr<SimulatedPrintSystemBackend> system = std::make_shared<SimulatedPrintSystemBackend>();
    QHash<QString, int> classes;
    Recorder recorder;
    std::shared_ptr<TVKDeviceQueueSearcher> searcher;

    explicit Fixture(Seconds pollTimeLimit = TVKDeviceQueueSearcher::kPollTimeLimit) {
        searcher = TVKDeviceQueueSearcher::make(
            [this](const TVKQueueFacts &q) {
                return static_cast<TVKQueueMatchResult>(classes.value(q.identifier()));
            },
            script.factory(), system, kQuickPoll, pollTimeLimit);
        searcher->setDelegate(&recorder);
    }
    ~Fixture() { searcher->setDelegate(nullptr); }
    // Runs until `loads` loads have been answered and handled (the next poll is then scheduled).
    bool waitLoads(int loads) {
        return spinUntil([&] { return script.loads() >= loads + 1; }, std::chrono::seconds(30));
    }
    QString target() const {
        return searcher->targetQueue() ? searcher->targetQueue()->identifier() : QString();
    }
};

} // namespace

TEST(DeviceQueueSearcher, TheTargetIsTheBestClassWithTheHighestDriverOrigin) {
    Fixture f;
    addQueue(*f.system, "generic", kGenericQueuePPD);
    addQueue(*f.system, "airprint", kAirPrintQueuePPD);
    addQueue(*f.system, "qz", kMakersQueuePPD);
    f.classes = {{"generic", 1}, {"airprint", 3}, {"qz", 3}};
    f.script.answer({"generic", "airprint", "qz"});
    f.searcher->startTracking();
    EXPECT_TRUE(f.searcher->isTracking());
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(f.target(), "qz");
    EXPECT_EQ(f.searcher->matchResult(), TVKQueueMatchThisDeviceRedo);
    EXPECT_EQ(f.searcher->lastDiscovededQueueIDs(), (QSet<QString>{"generic", "airprint", "qz"}));
}

TEST(DeviceQueueSearcher, FollowsItsTargetAcrossPolls) {
    Fixture f;
    addQueue(*f.system, "mine", kGenericQueuePPD);
    f.classes = {{"mine", 2}};
    f.script.answer({"mine"});
    f.searcher->startTracking();
    ASSERT_TRUE(f.waitLoads(1));
    EXPECT_EQ(f.target(), "mine");
    EXPECT_EQ(f.recorder.changes, 1);

    // A class-2 target that stays is kept without further calls.
    ASSERT_TRUE(f.waitLoads(2));
    EXPECT_EQ(f.recorder.changes, 1);

    // A failed load says nothing about the queues: the target stays.
    f.script.fail(Error("IPPErrorDomain", 0x0502));
    const int failedFrom = f.script.loads();
    ASSERT_TRUE(f.waitLoads(failedFrom + 1));
    EXPECT_EQ(f.target(), "mine");
    EXPECT_EQ(f.recorder.changes, 1);
    EXPECT_EQ(f.searcher->lastDiscovededQueueIDs(), QSet<QString>{"mine"});
    // ... but the failure is reported on its own.
    ASSERT_FALSE(f.recorder.failures.isEmpty());
    EXPECT_EQ(f.recorder.failures.front().code, 0x0502);

    // So does a print system that cannot be read while the names come.
    f.classes = {{"mine", 3}}; // no longer a class-2 target: the queues are read again
    f.system->setFailure(Error("PrintSystemErrorDomain", -1));
    f.script.answer({});
    const int unreadableFrom = f.script.loads();
    ASSERT_TRUE(f.waitLoads(unreadableFrom + 1));
    EXPECT_EQ(f.target(), "mine");
    EXPECT_EQ(f.recorder.changes, 1);
    EXPECT_EQ(f.recorder.failures.back().domain, "PrintSystemErrorDomain");
    f.system->setFailure(std::nullopt);

    // The target's queue is deleted: the next poll drops it.
    f.system->removeQueue("mine");
    f.script.answer({});
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(f.searcher->targetQueue(), nullptr);
    EXPECT_EQ(f.searcher->matchResult(), TVKQueueMatchNone);
}

// A print server that cannot be read from the first poll on (refused, dropped, 401, 403): no
// target change is reported, since nothing is known, but every failed poll is, and the first good
// poll after them reports its result. The log hears of the change only: one warning however many
// polls fail, one line when the server answers again, and one warning when it fails once more.
TEST(DeviceQueueSearcher, AnUnreadableServerFromTheStartIsReportedAsAFailure) {
    ScopedProgramLogger log;
    const QString failedLine = QStringLiteral("Reading the print queues failed");
    const QString backLine = QStringLiteral("The print queues can be read again");
    Fixture f;
    addQueue(*f.system, "mine", kGenericQueuePPD);
    f.classes = {{"mine", 2}};
    f.script.fail(Error("NSPOSIXErrorDomain", 111));
    f.searcher->startTracking();
    ASSERT_TRUE(f.waitLoads(4));
    EXPECT_EQ(f.recorder.changes, 0);
    ASSERT_GE(f.recorder.failures.size(), 4);
    EXPECT_EQ(f.recorder.failures.front().code, 111);
    EXPECT_TRUE(f.searcher->isTracking());
    EXPECT_EQ(log->count(unsigned(LogLevel::Warning), failedLine), 1);
    f.script.answer({"mine"});
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(f.target(), "mine");
    EXPECT_EQ(log->count(unsigned(LogLevel::Info), backLine), 1);
    ASSERT_TRUE(f.waitLoads(f.script.loads() + 2));
    EXPECT_EQ(log->count(unsigned(LogLevel::Info), backLine), 1);

    f.script.fail(Error("NSPOSIXErrorDomain", 111));
    ASSERT_TRUE(f.waitLoads(f.script.loads() + 3));
    EXPECT_EQ(log->count(unsigned(LogLevel::Warning), failedLine), 2);
}

TEST(DeviceQueueSearcher, ReportsQueuesAddedWhileThereIsNoTarget) {
    Fixture f;
    addQueue(*f.system, "other", kGenericQueuePPD);
    f.script.answer({"other"});
    f.searcher->startTracking();
    // No matching queue at the first poll: one change with no target.
    ASSERT_TRUE(f.waitLoads(1));
    EXPECT_EQ(f.recorder.changes, 1);
    EXPECT_EQ(f.searcher->targetQueue(), nullptr);
    EXPECT_EQ(f.searcher->foundQueueIDs(), QSet<QString>{"other"});

    addQueue(*f.system, "new", kGenericQueuePPD);
    f.script.answer({"other", "new"});
    ASSERT_TRUE(spinUntil([&] { return !f.recorder.added.isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(f.recorder.added.first(), QSet<QString>{"new"});
    EXPECT_EQ(f.recorder.changes, 1);

    // A matching queue appears: it becomes the target.
    addQueue(*f.system, "mine", kAirPrintQueuePPD);
    f.classes = {{"mine", 3}};
    f.script.answer({"other", "new", "mine"});
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(f.target(), "mine");
    EXPECT_EQ(f.searcher->matchResult(), TVKQueueMatchThisDeviceRedo);
    EXPECT_EQ(f.recorder.added.size(), 1);

    // Stopping forgets the target; starting again starts over.
    f.searcher->stopTracking();
    EXPECT_FALSE(f.searcher->isTracking());
    EXPECT_EQ(f.searcher->targetQueue(), nullptr);
    EXPECT_EQ(f.searcher->matchResult(), TVKQueueMatchNone);
    EXPECT_FALSE(f.searcher->foundQueueIDs());
    EXPECT_EQ(f.searcher->lastDiscovededQueueIDs(), (QSet<QString>{"other", "new", "mine"}));
    f.classes.clear();
    f.searcher->startTracking();
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 3; }, std::chrono::seconds(30)));
    EXPECT_EQ(f.searcher->targetQueue(), nullptr);
}

TEST(DeviceQueueSearcher, ADelegateMayStopTheSearcherWhenTold) {
    Fixture f;
    f.script.answer({});
    f.recorder.onChange = [](TVKDeviceQueueSearcher &searcher) { searcher.stopTracking(); };
    f.searcher->startTracking();
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 1; }, std::chrono::seconds(30)));
    spinFor(1500ms);
    EXPECT_FALSE(f.searcher->isTracking());
    EXPECT_EQ(f.script.loads(), 1);
}

// The queue list and the PPDs are read on a worker, not on the searcher's thread, which goes on
// running meanwhile; what a read brings back after the searcher stopped changes nothing.
TEST(DeviceQueueSearcher, ReadsTheQueuesOffItsThreadAndDropsAReadThatEndsAfterAStop) {
    Fixture f;
    addQueue(*f.system, "mine", kGenericQueuePPD);
    f.classes = {{"mine", 2}};
    std::atomic<bool> entered{false};
    std::atomic<bool> onSearchersThread{true};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::thread::id searchersThread = std::this_thread::get_id();
    f.system->setPrintersGate([&, released] {
        onSearchersThread = std::this_thread::get_id() == searchersThread;
        entered = true;
        if (!onSearchersThread) // held there, the searcher's thread would never come back
            released.wait();
    });
    f.script.answer({"mine"});
    f.searcher->startTracking();
    // The read is held on its worker while this thread's run loop keeps running.
    ASSERT_TRUE(pollUntil([&] { return entered.load(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(onSearchersThread.load());
    EXPECT_TRUE(f.searcher->isTracking());
    f.searcher->stopTracking();
    EXPECT_FALSE(f.searcher->isTracking());
    f.system->setPrintersGate({});
    release.set_value();
    spinFor(1500ms);
    EXPECT_EQ(f.recorder.changes, 0);
    EXPECT_EQ(f.searcher->targetQueue(), nullptr);
    EXPECT_FALSE(f.searcher->isTracking());
    EXPECT_EQ(f.script.loads(), 1);

    // Started again, it reads and finds its queue.
    f.searcher->startTracking();
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(f.target(), "mine");
}

// Only the queues the block grades as the device's (or whose grading reads their PPD) have their
// PPD read: a print server with many queues of other printers costs one PPD.
TEST(DeviceQueueSearcher, ReadsThePPDsOfTheQueuesTheBlockNeedsOnly) {
    Fixture f;
    QStringList names{"mine"};
    addQueue(*f.system, "mine", kGenericQueuePPD);
    for (int i = 0; i < 30; ++i) {
        names << QStringLiteral("other-%1").arg(i);
        addQueue(*f.system, names.last(), kGenericQueuePPD);
    }
    f.classes = {{"mine", 2}};
    f.script.answer(names);
    f.searcher->startTracking();
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(f.target(), "mine");
    EXPECT_EQ(f.searcher->targetQueue()->driverOrigin(), TVKDriverOriginGeneric);
    EXPECT_EQ(f.system->ppdReads(), 1);
}

// A block that reads a queue's PPD to grade it (fax, model name) gets that queue's PPD read, and
// a fax queue of the device's address is then not the device's.
TEST(DeviceQueueSearcher, AQueueWhoseGradingReadsItsPPDHasItRead) {
    Fixture f;
    addQueue(*f.system, "fax", "*cupsFax: True\n" + kAirPrintQueuePPD);
    addQueue(*f.system, "mine", kAirPrintQueuePPD);
    f.searcher = TVKDeviceQueueSearcher::make(
        [](const TVKQueueFacts &q) { return q.isFax() ? TVKQueueMatchNone : TVKQueueMatchThisDevice; },
        f.script.factory(), f.system, kQuickPoll);
    f.searcher->setDelegate(&f.recorder);
    f.script.answer({"fax", "mine"});
    f.searcher->startTracking();
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(f.target(), "mine");
    EXPECT_EQ(f.system->ppdReads(), 2);
}

// The PPDs a poll needs are read side by side: several reads are under way at once.
TEST(DeviceQueueSearcher, ReadsTheNeededPPDsSideBySide) {
    Fixture f;
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        names << QStringLiteral("mine-%1").arg(i);
        addQueue(*f.system, names.last(), kGenericQueuePPD);
        f.classes.insert(names.last(), 2);
    }
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    f.system->setPPDGate([&](const QUrl &) {
        const int now = ++inside;
        most = std::max(most.load(), now);
        // Each read waits (a while at most) for another one to come in beside it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (most.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --inside;
    });
    f.script.answer(names);
    f.searcher->startTracking();
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 1; }, std::chrono::seconds(60)));
    f.system->setPPDGate({});
    EXPECT_GE(most.load(), 2);
}

// A PPD the print server does not give: the device's queue is still found by its grading, with its
// driver unknown (never "no driver"), the print server's failure is told with its subject, and
// once the PPD is read the driver is known and told as a change.
TEST(DeviceQueueSearcher, AnUnreadPPDLeavesTheDriverUnknownAndIsToldAsThePrintServers) {
    Fixture f;
    addQueue(*f.system, "mine", kMakersQueuePPD);
    f.classes = {{"mine", 3}};
    f.system->setPPDFailure(Error::make(PrintSystemErrorDomain, 0x0500, "no answer"));
    f.script.answer({"mine"});
    f.searcher->startTracking();
    ASSERT_TRUE(spinUntil([&] { return !f.recorder.told.isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(f.recorder.changes, 1);
    ASSERT_EQ(f.target(), "mine");
    EXPECT_FALSE(f.searcher->targetQueue()->isDriverOriginKnown());
    EXPECT_EQ(f.recorder.told.front().subject, TVKPrintQueueFailureSubject::DriverFiles);
    EXPECT_EQ(f.recorder.told.front().kind, TVKPrintQueueFailureKind::PrintServerUnreachable);

    f.system->setPPDFailure(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 2; }, std::chrono::seconds(30)));
    EXPECT_TRUE(f.searcher->targetQueue()->isDriverOriginKnown());
    EXPECT_EQ(f.searcher->targetQueue()->driverOrigin(), TVKDriverOriginQZ);
}

// A poll the print server does not answer (the queue list, or the PPDs) ends at its limit with
// the print server's failure, tells no result (no "no queue" for a device whose queue may exist),
// and drops the late answer; the polling goes on, and an answering server is then read.
TEST(DeviceQueueSearcher, APollTheServerDoesNotAnswerIsToldAtItsLimit) {
    for (const auto subject : {TVKPrintQueueFailureSubject::QueueList, TVKPrintQueueFailureSubject::DriverFiles}) {
        SCOPED_TRACE(subject == TVKPrintQueueFailureSubject::QueueList ? "queue list" : "PPDs");
        Fixture f(Seconds(1.0));
        addQueue(*f.system, "mine", kGenericQueuePPD);
        f.classes = {{"mine", 2}};
        auto released = std::make_shared<std::atomic<bool>>(false);
        const auto hold = [released] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!released->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        if (subject == TVKPrintQueueFailureSubject::QueueList)
            f.system->setPrintersGate(hold);
        else
            f.system->setPPDGate([hold](const QUrl &) { hold(); });
        f.script.answer({"mine"});
        f.searcher->startTracking();
        ASSERT_TRUE(spinUntil([&] { return !f.recorder.told.isEmpty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(f.recorder.told.front().subject, subject);
        EXPECT_EQ(f.recorder.told.front().kind, TVKPrintQueueFailureKind::PrintServerUnreachable);
        EXPECT_EQ(f.recorder.changes, 0);
        EXPECT_TRUE(f.searcher->isTracking());
        f.system->setPrintersGate({});
        f.system->setPPDGate({});
        released->store(true);
        ASSERT_TRUE(spinUntil([&] { return f.recorder.changes == 1; }, std::chrono::seconds(30)));
        EXPECT_EQ(f.target(), "mine");
    }
}

namespace {

struct CreationRecorder : TVKPrinterQueueSearcherDelegate {
    QList<QSet<QString>> created;
    void printQueueSearcherDidTrackQueueCreation(TVKPrinterQueueSearcher &, const QSet<QString> &ids) override {
        created.append(ids);
    }
};

} // namespace

TEST(PrinterQueueSearcher, TracksThePreferredQueueOffItsThread) {
    CreationRecorder delegate;
    QueueLoadScript script;
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    addQueue(*system, "b-generic", kGenericQueuePPD);
    addQueue(*system, "a-generic", kGenericQueuePPD);
    addQueue(*system, "fax", "*cupsFax: True\n" + kMakersQueuePPD);
    QHash<QString, int> classes{{"b-generic", 2}, {"a-generic", 2}, {"fax", 2}, {"qz", 2}};
    const std::thread::id searchersThread = std::this_thread::get_id();
    std::atomic<bool> readHere{false};
    system->setPrintersGate([&] { readHere = readHere || std::this_thread::get_id() == searchersThread; });
    script.answer({"b-generic", "a-generic", "fax"});
    auto searcher = TVKPrinterQueueSearcher::make(
        [&](const TVKQueueFacts &q) { return static_cast<TVKQueueMatchResult>(classes.value(q.identifier())); },
        script.factory(), system, kQuickPoll);
    searcher->setDelegate(&delegate);
    searcher->startTracking();
    // Fax queues never; among equal origins the identifiers decide.
    ASSERT_TRUE(spinUntil([&] { return !searcher->printQueueIdentifier().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(searcher->printQueueIdentifier(), "b-generic");
    EXPECT_EQ(searcher->printerDriverOrigin(), TVKDriverOriginGeneric);
    EXPECT_EQ(searcher->printerURL(), QString("ipp://10.0.0.5/b-generic"));
    EXPECT_EQ(searcher->papers().size(), 1);
    EXPECT_EQ(searcher->matchResult(), TVKQueueMatchThisDevice);

    addQueue(*system, "qz", kMakersQueuePPD);
    script.answer({"b-generic", "a-generic", "fax", "qz"});
    ASSERT_TRUE(spinUntil([&] { return searcher->printQueueIdentifier() == "qz"; }, std::chrono::seconds(30)));
    EXPECT_EQ(searcher->printerDriverOrigin(), TVKDriverOriginQZ);

    // A print system that cannot be read for a while says nothing about the queues.
    system->setFailure(Error("PrintSystemErrorDomain", -1));
    const int failedFrom = system->printersCalls();
    ASSERT_TRUE(spinUntil([&] { return system->printersCalls() >= failedFrom + 3; }, std::chrono::seconds(60)));
    EXPECT_EQ(searcher->printQueueIdentifier(), "qz");
    EXPECT_EQ(searcher->printerDriverOrigin(), TVKDriverOriginQZ);
    system->setFailure(std::nullopt);

    // The queues go: the values go with them; stopping keeps the tracked values.
    system->removeAllQueues();
    ASSERT_TRUE(spinUntil([&] { return searcher->printQueueIdentifier().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(searcher->printerURL(), std::nullopt);
    searcher->stopTracking();
    EXPECT_FALSE(searcher->isTracking());
    EXPECT_FALSE(readHere.load()) << "the print server was read on the searcher's thread";
    searcher->setDelegate(nullptr);
}

// New queue names: every name at the first check, then only the names the previous check had not
// seen, nothing for a check that sees no new one or whose load failed; after a stop and a start,
// every name again.
TEST(PrinterQueueSearcher, ReportsAllNamesAtTheFirstCheckThenOnlyNewOnes) {
    CreationRecorder delegate;
    QueueLoadScript script;
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    script.answer({"a", "b"});
    auto searcher = TVKPrinterQueueSearcher::make([](const TVKQueueFacts &) { return TVKQueueMatchNone; },
                                                  script.factory(), system, kQuickPoll);
    searcher->setDelegate(&delegate);
    searcher->startTracking();
    ASSERT_TRUE(spinUntil([&] { return delegate.created.size() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(delegate.created.first(), (QSet<QString>{"a", "b"}));
    // Checks that see the same names report nothing.
    ASSERT_TRUE(spinUntil([&] { return script.loads() >= 4; }, std::chrono::seconds(30)));
    EXPECT_EQ(delegate.created.size(), 1);
    // A failed load reports nothing and forgets nothing.
    script.fail(Error("IPPErrorDomain", 0x0502));
    const int failedFrom = script.loads();
    ASSERT_TRUE(spinUntil([&] { return script.loads() >= failedFrom + 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(delegate.created.size(), 1);
    script.answer({"a", "b", "c"});
    ASSERT_TRUE(spinUntil([&] { return delegate.created.size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(delegate.created.last(), QSet<QString>{"c"});
    EXPECT_EQ(searcher->queueIdentifiers(), (QSet<QString>{"a", "b", "c"}));

    searcher->stopTracking();
    EXPECT_FALSE(searcher->queueIdentifiers());
    searcher->startTracking();
    ASSERT_TRUE(spinUntil([&] { return delegate.created.size() == 3; }, std::chrono::seconds(30)));
    EXPECT_EQ(delegate.created.last(), (QSet<QString>{"a", "b", "c"}));
    searcher->stopTracking();
    searcher->setDelegate(nullptr);
}
