// The scanner queue manager over the scanner stand-ins (a simulated scanner backend listing the
// device's scanner, found by the scanner browser), a simulated print system with scripted queue
// loads, and a scripted queue processor: waiting for the scanner and its time-out, the queue
// states that the search finds, the creation with its credential request, its end by the
// processor's report, by the search or by the user cancelling, and stop(); and the device queue
// processor, behind its adapter, against a scripted print server on loopback.
#include "base/core/TVKUserManagement.h"
#include "discovery/connection/TVKICDeviceBrowser.h"
#include "discovery/connection/TVKICDeviceInfo.h"
#include "ipp/IPPServerSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "platform/scan/SimulatedScannerBackend.h"
#include "printqueues/creator/TVKDeviceQueueCreator.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "printqueues/queue/TVKPrinterQueue.h"
#include "printqueues/scannerqueue/TVKAdvancedSettingsManager.h"
#include "printqueues/scannerqueue/TVKScannerQueueProcessorAdapter.h"
#include "tests/support/SettablePrinter.h"
#include "tests/printqueues/ScriptedQueuesLoader.h"
#include "tests/printqueues/creator/ScriptedPrintServer.h"
#include "tests/support/RunLoopWait.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

// The text holds spaces and square brackets, and the full name below adds colons, so a device URI
// made from it needs percent-encoding. The encoded literals further down, such as
// airscan%3Ae0%3AQZ%20Model%20400%20%5B5C0A11%5D, are written out by hand and must change together
// with these two constants.
const QString kScannerService = QStringLiteral("QZ Model 400 [5C0A11]");
const QString kScannerName = QStringLiteral("airscan:e0:") + kScannerService;
// What the search never reaches in a test, and what it passes at once.
constexpr Seconds kNeverInTest{600.0};
// The pauses of 300 and 400 ms in the tests are there to outlast this time. If it grows past them,
// the checks that no late timer reports anything would pass without having tested it.
constexpr Seconds kSoon{0.1};

using State = TVKAdvancedSettingsManagerState;

// The scan-test screen: records the states it is told of and the credential requests, and
// answers a request as told.
struct ScanTestScreen : TVKAdvancedSettingsManagerDelegate {
    // Kept as plain numbers, which the tests compare with whole lists: 0 is idle, 1 waiting for
    // the scanner information, 2 scanner information unavailable, 3 queue exists, 4 no queue, 5
    // creating the queue. Comparing the whole list also catches a state reported twice or in
    // passing.
    QList<qint64> states;
    int challenges = 0;
    // Runs inside the manager's own call, so an answer given here re-enters the manager while the
    // processor's challenge is still on the stack. Left empty, the request is counted and stays
    // unanswered.
    std::function<void(TVKAdvancedSettingsManager &)> onChallenge;
    void advancedSettingsManagerDidReceiveAuthenticationChallenge(TVKAdvancedSettingsManager &manager) override {
        ++challenges;
        if (onChallenge)
            onChallenge(manager);
    }
    // The state is read from the manager at the moment of the call, so the manager has to set its
    // new state before it tells its delegate.
    void advancedSettingsManagerDidChangeProgressState(TVKAdvancedSettingsManager &manager) override {
        states.append(manager.managerState());
    }
};

// A processor whose reports the test sends.
struct ScriptedScannerQueueProcessor : ITVKScannerQueueProcessor {
    std::shared_ptr<ITVKPrinter> device;
    TVKQueueType queueType = TVKQueueTypeMakersDriver;
    std::shared_ptr<TVKICDeviceInfo> scannerInfo;
    QStringList queuesForRemoving;
    // Not owned. The manager puts itself here and has to take itself out again when it lets the
    // processor go; the tests check for null afterwards.
    ITVKScannerQueueProcessorDelegate *delegate = nullptr;
    int starts = 0;
    int stops = 0;
    QList<QStringList> credentials;

    void start() override { ++starts; }
    void stop() override { ++stops; }
    // Each call is kept as a pair, user name first, so a test can check both the values and how
    // often they were passed on.
    void continueWithUsername(const QString &userName, const QString &password) override {
        credentials.append({userName, password});
    }
    void setDelegate(ITVKScannerQueueProcessorDelegate *d) override { delegate = d; }
    // Calls the manager directly, without a trip through the run loop, so whatever the manager and
    // the screen do in response has happened when this returns. Without a delegate it does
    // nothing.
    void challenge() {
        if (delegate)
            delegate->deviceQueueProcessorDidReceiveAuthenticationChallenge(*this);
    }
    // The manager drops its reference to the processor during this call. The object outlives it
    // because the rig's list holds another reference, which is also what lets a test look at the
    // stop count and the cleared delegate afterwards.
    void finish(const std::optional<Error> &error) {
        if (delegate)
            delegate->deviceQueueProcessorDidFinishWithError(*this, error);
    }
};

// The identifier is the same text as the service name that the simulated scanner backend lists,
// which gives the browser something to match the scanner to this printer by.
std::shared_ptr<SettablePrinter> scanningPrinter() {
    auto printer = SettablePrinter::make();
    printer->place = TVKPrinterLocationTypeBonjour;
    printer->ident = kScannerService;
    printer->scans = true;
    return printer;
}

// The device's scanner as the scan-test screen gets it: listed by the simulated scanning system
// and matched to the device by the scanner browser.
std::shared_ptr<TVKICDeviceInfo> scannerInfoFoundByBrowser(const std::shared_ptr<ITVKPrinter> &device) {
    // Both callbacks store into the same place, so the helper works whichever of the two kinds the
    // browser takes the scanner for.
    struct Found : TVKICDeviceBrowserDelegate {
        std::optional<ScannerDevice> scanner;
        void deviceBrowserDidResolveProperAirScanDevice(TVKICDeviceBrowser &, const ScannerDevice &d) override {
            scanner = d;
        }
        void deviceBrowserDidResolveProperQZDevice(TVKICDeviceBrowser &, const ScannerDevice &d) override {
            scanner = d;
        }
    } found;
    auto backend = SimulatedScannerBackend::make();
    // The second entry has nothing in common with the printer's identifier. It makes the browser
    // choose, where a list of one could be passed by taking whatever is there.
    backend->setDevices({{kScannerName, QStringLiteral("eSCL"), kScannerService, QString()},
                         {QStringLiteral("test:0"), QStringLiteral("Noname"), QStringLiteral("frontend-tester"),
                          QStringLiteral("virtual device")}});
    auto browser = TVKICDeviceBrowser::make(device, backend, UsbPortPaths(QStringLiteral("/nonexistent")),
                                            Seconds(0.02));
    browser->setDelegate(&found);
    browser->start();
    // The browser reports through the run loop, so the loop must turn here. If the wait runs out,
    // the function returns null, and a test that needs the scanner has to check for that or fail
    // at its next wait.
    const bool resolved = spinUntil([&] { return found.scanner.has_value(); });
    browser->stop();
    // The delegate is a local object, so it is taken out before the function returns and leaves
    // the browser with a dangling pointer.
    browser->setDelegate(nullptr);
    return resolved ? TVKICDeviceInfo::infoWithICDevice(found.scanner) : nullptr;
}

// The "device-uri" value of an IPP request body, when it carries one.
std::optional<QString> sentDeviceURI(const QByteArray &body) {
    // The body is searched for the bytes of the name instead of being parsed. In an IPP message an
    // attribute's name comes right after its two-byte length and right before the two-byte length
    // of its value, and both lengths are used below to tell a real attribute from the same letters
    // inside other text.
    const QByteArray name("device-uri");
    qsizetype at = body.indexOf(name);
    // Two bytes must lie before the name for its length to be read. The same test ends the loop
    // when indexOf gives -1. An IPP message begins with eight bytes of header, so no attribute
    // name can start at 0 or 1.
    while (at >= 2) {
        // Lengths are big-endian: 00 0A gives 10, the size of "device-uri". A longer name that
        // merely contains these letters has another length in front and is passed over. The casts
        // matter where char is signed, since a byte above 7F would otherwise turn negative and
        // spoil the sum.
        const qsizetype nameLength = (quint8(body[at - 2]) << 8) | quint8(body[at - 1]);
        const qsizetype valueAt = at + name.size();
        if (nameLength == name.size() && valueAt + 2 <= body.size()) {
            // For the URI that the processor test expects, 63 characters long, the two bytes are
            // 00 3F and the value is the 63 bytes after them.
            const qsizetype valueLength = (quint8(body[valueAt]) << 8) | quint8(body[valueAt + 1]);
            // A length that points past the end of the body means the bytes found are no complete
            // attribute; the search goes on instead of returning a shortened value.
            if (valueAt + 2 + valueLength <= body.size())
                return QString::fromUtf8(body.mid(valueAt + 2, valueLength));
        }
        at = body.indexOf(name, at + 1);
    }
    return std::nullopt;
}

// Puts a manager together with everything it reaches: the searcher it asks for gets scripted loads
// and the simulated print system, and the processor it asks for is a scripted one that the rig
// keeps. The factories capture the rig's address, so a rig must stay where it was made and must
// not be copied or moved.
struct ManagerRig {
    QueueLoadScript script;
    std::shared_ptr<SimulatedPrintSystemBackend> system = std::make_shared<SimulatedPrintSystemBackend>();
    std::shared_ptr<SettablePrinter> device = scanningPrinter();
    ScanTestScreen screen;
    QList<std::shared_ptr<ScriptedScannerQueueProcessor>> processors;
    std::shared_ptr<TVKAdvancedSettingsManager> manager;

    // The first time limits the wait for the scanner information, the second delays the state
    // update after a creation has finished. With the default of 600 s for both, neither timer can
    // be the cause of a state seen in a test; a test that is about one of them shortens just that
    // one.
    explicit ManagerRig(TVKAdvancedSettingsManager::Timing timing = {kNeverInTest, kNeverInTest}) {
        // Gives the loads an answer before any searcher exists: an empty list, which the manager
        // reports as no queue. Each call of addQueue replaces it.
        script.answer({});
        manager = TVKAdvancedSettingsManager::make(
            device,
            [this](TVKQueueMatchingBlock block) {
                return TVKDeviceQueueSearcher::make(std::move(block), script.factory(), system);
            },
            [this](std::shared_ptr<ITVKPrinter> d, TVKQueueType type, std::shared_ptr<TVKICDeviceInfo> info,
                   QStringList removing) -> std::shared_ptr<ITVKScannerQueueProcessor> {
                auto p = std::make_shared<ScriptedScannerQueueProcessor>();
                p->device = std::move(d);
                p->queueType = type;
                p->scannerInfo = std::move(info);
                p->queuesForRemoving = std::move(removing);
                // Kept in the order of creation, so the size of the list is the number of
                // creations begun, and a processor can still be examined after the manager has
                // released it.
                processors.append(p);
                return p;
            },
            timing);
        manager->setDelegate(&screen);
    }
    // The delegate goes first, so that the change to idle made by stop() is not reported to the
    // screen while the rig is being taken down. The manager is used without a check, so a test
    // that releases it has to put another in its place.
    ~ManagerRig() {
        manager->setDelegate(nullptr);
        manager->stop();
    }
    // A queue of the print system, listed by the next loads.
    void addQueue(const QString &name, const QString &deviceURI) {
        // A queue has to be entered twice: in the simulated system, which holds its device URI and
        // PPD, and in the scripted list, which holds the names that a load returns.
        SimulatedPrintSystemBackend::Queue q;
        q.printer.identifier = name;
        q.printer.deviceURI = deviceURI;
        q.ppd = QByteArray("*cupsFilter: \"application/pdf 0 -\"\n");
        system->addQueue(q);
        // A load answers with the complete list, so the new name is added to the earlier ones.
        // With the new name alone, a second queue would make the first one seem deleted.
        QStringList names = listed;
        names.append(name);
        listed = names;
        script.answer(names);
    }
    // Returns true at once when the manager is already in the state, so a success does not prove
    // that anything changed. Tests that care check the state before the wait or the recorded list
    // after it.
    bool waitForState(State state) {
        return spinUntil([&] { return manager->managerState() == state; });
    }
    QStringList listed;
};

} // namespace

TEST(ScannerQueueManager, WaitsForTheScannerAndGivesUpAfterItsTimeOut) {
    ManagerRig rig({kSoon, kNeverInTest});
    EXPECT_EQ(rig.manager->managerState(), TVKAdvancedSettingsManagerStateIdle);
    rig.manager->startSystemQueuesTracking();
    // The change comes within the call, with no turn of the run loop in between.
    EXPECT_EQ(rig.manager->managerState(), TVKAdvancedSettingsManagerStateWaitingForScannerInfo);
    EXPECT_TRUE(rig.manager->isWaitingForScannerInfo());
    // Queues are matched by the scanner's identity, so there is no search before the scanner is
    // known.
    EXPECT_FALSE(rig.manager->deviceQueueSearcher());
    ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateScannerInfoUnavailable));
    EXPECT_FALSE(rig.manager->isWaitingForScannerInfo());
    // The starting idle state is not reported, and the time-out is reported once.
    EXPECT_EQ(rig.screen.states, (QList<qint64>{1, 2}));
}

TEST(ScannerQueueManager, TheScannerFoundDecidesBetweenQueueAndNoQueue) {
    const std::shared_ptr<TVKICDeviceInfo> info = scannerInfoFoundByBrowser(scanningPrinter());
    ASSERT_TRUE(info);
    // The scanner's name in the backend comes out as the device UUID. The URIs in the cases are
    // built on that, so this is checked before them.
    ASSERT_EQ(info->deviceUUID(), kScannerName);

    struct Case {
        const char *name;
        QString queueURI; // empty: no queue
        State expected;
    };
    const Case cases[] = {
        {"the scanner's queue", "pravon-scanner://" + kScannerName, TVKAdvancedSettingsManagerStateQueueExists},
        {"the scanner's queue made by an older build", "mdns://" + kScannerName,
         TVKAdvancedSettingsManagerStateQueueExists},
        {"no queue at all", QString(), TVKAdvancedSettingsManagerStateNoQueue},
        {"another scanner's queue", QStringLiteral("mdns://airscan:e0:Other [000000]"),
         TVKAdvancedSettingsManagerStateNoQueue},
        {"the UUID in other letter case", "mdns://" + kScannerName.toUpper(), TVKAdvancedSettingsManagerStateNoQueue},
    };
    // Every case gets a rig of its own, so neither queues nor recorded states carry over to the
    // next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The wait would run out long before the test ends, were it not stopped.
        ManagerRig rig({kSoon, kNeverInTest});
        if (!c.queueURI.isEmpty())
            rig.addQueue(QStringLiteral("Scanner_Queue"), c.queueURI);
        rig.manager->startSystemQueuesTracking();
        // Handing over the scanner ends the wait and creates the searcher within the call; the
        // state itself changes only when the first load has been matched.
        rig.manager->setScannerInfo(info);
        EXPECT_FALSE(rig.manager->isWaitingForScannerInfo());
        ASSERT_TRUE(rig.manager->deviceQueueSearcher());
        ASSERT_TRUE(rig.waitForState(c.expected));
        spinFor(std::chrono::milliseconds(300));
        // After 300 ms the 0.1 s time-out would have added a 2 to the list if handing over the
        // scanner had not cancelled it.
        EXPECT_EQ(rig.screen.states, (QList<qint64>{1, c.expected}));
    }
}

TEST(ScannerQueueManager, ScannerInfoBeforeTheTrackingNeverWaitsAndWhileIdleStartsNothing) {
    const std::shared_ptr<TVKICDeviceInfo> info = scannerInfoFoundByBrowser(scanningPrinter());
    ASSERT_TRUE(info);
    ManagerRig rig({kSoon, kNeverInTest});
    // While idle the information is only stored. It is startSystemQueuesTracking that later finds
    // it and goes directly to the search.
    rig.manager->setScannerInfo(info);
    EXPECT_EQ(rig.manager->scannerInfo(), info);
    EXPECT_FALSE(rig.manager->deviceQueueSearcher());
    EXPECT_EQ(rig.manager->managerState(), TVKAdvancedSettingsManagerStateIdle);

    rig.addQueue(QStringLiteral("Scanner_Queue"), "mdns://" + kScannerName);
    rig.manager->startSystemQueuesTracking();
    EXPECT_FALSE(rig.manager->isWaitingForScannerInfo());
    ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateQueueExists));
    spinFor(std::chrono::milliseconds(300)); // past the wait's time-out
    // A single 3 and no 1 before it: the waiting state was skipped, not just left quickly.
    EXPECT_EQ(rig.screen.states, QList<qint64>{3});
}

TEST(ScannerQueueManager, NoScannerHandedOverWhileWorkingStopsTheSearch) {
    const std::shared_ptr<TVKICDeviceInfo> info = scannerInfoFoundByBrowser(scanningPrinter());
    ASSERT_TRUE(info);
    ManagerRig rig;
    rig.manager->setScannerInfo(info);
    rig.manager->startSystemQueuesTracking();
    ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateNoQueue));
    // Holds the searcher beyond the manager's own reference, so that the test can ask below
    // whether it was really stopped and not merely dropped.
    const std::shared_ptr<TVKDeviceQueueSearcher> searcher = rig.manager->deviceQueueSearcher();
    rig.manager->setScannerInfo(nullptr);
    EXPECT_EQ(rig.manager->managerState(), TVKAdvancedSettingsManagerStateScannerInfoUnavailable);
    EXPECT_FALSE(rig.manager->deviceQueueSearcher());
    EXPECT_FALSE(searcher->isTracking());
    EXPECT_EQ(rig.screen.states, (QList<qint64>{4, 2}));
}

TEST(ScannerQueueManager, QueueSearchMatchesTheWholeScannerIdentityAfterTheScheme) {
    // The information is built directly, without the browser, as only the matching is tested. The
    // scanner's name becomes the UUID; the second object, from an empty scanner, has none.
    const auto info = TVKICDeviceInfo::infoWithICDevice(ScannerDevice{{kScannerName, "eSCL", kScannerService, ""}});
    const auto noUUID = TVKICDeviceInfo::infoWithICDevice(ScannerDevice{});
    struct Case {
        const char *name;
        std::shared_ptr<TVKICDeviceInfo> info;
        std::optional<QString> deviceURI;
        TVKQueueMatchResult expected;
    };
    const Case cases[] = {
        {"ends with the UUID", info, "pravon-scanner://" + kScannerName, TVKQueueMatchSameModel},
        {"an older build's scanner-only queue", info, "mdns://" + kScannerName, TVKQueueMatchSameModel},
        {"any scheme", info, "usb://" + kScannerName, TVKQueueMatchSameModel},
        {"other letter case", info, "mdns://" + kScannerName.toLower(), TVKQueueMatchNone},
        {"UUID not at the end", info, "mdns://" + kScannerName + "/x", TVKQueueMatchNone},
        {"percent-encoded, as the queue creator writes it", info,
         QStringLiteral("pravon-scanner://airscan%3Ae0%3AQZ%20Model%20400%20%5B5C0A11%5D"), TVKQueueMatchSameModel},
        // Another computer's scanner of the same name shares its identity's end only.
        {"another computer's scanner", info, "mdns://net:office:" + kScannerName, TVKQueueMatchNone},
        {"another computer's scanner, percent-encoded", info,
         QStringLiteral("mdns://net%3Aoffice%3Aairscan%3Ae0%3AQZ%20Model%20400%20%5B5C0A11%5D"), TVKQueueMatchNone},
        {"no scheme", info, kScannerName, TVKQueueMatchNone},
        {"percent-encoded, other letter case", info,
         QStringLiteral("mdns://airscan%3Ae0%3Aqz%20model%20400%20%5B5c0a11%5D"), TVKQueueMatchNone},
        {"queue without device URI", info, std::nullopt, TVKQueueMatchNone},
        {"scanner without UUID", noUUID, QStringLiteral("mdns://"), TVKQueueMatchNone},
        {"no scanner", nullptr, "mdns://" + kScannerName, TVKQueueMatchNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrintSystemPrinter printer;
        printer.identifier = QStringLiteral("q");
        printer.deviceURI = c.deviceURI;
        const TVKPrinterQueueRef queue = TVKPrinterQueue::make(printer, std::make_shared<SimulatedPrintSystemBackend>());
        // The matching block is a static function's result, so no manager is needed. It must also
        // give a block that can be called when the scanner information is null; that block then
        // matches nothing.
        EXPECT_EQ(TVKAdvancedSettingsManager::queueMatchingBlock(c.info)(*queue), c.expected);
    }
}

TEST(ScannerQueueManager, CreatesTheQueueAndTheSearchSeesItAppear) {
    ManagerRig rig;
    const std::shared_ptr<TVKICDeviceInfo> info = scannerInfoFoundByBrowser(rig.device);
    ASSERT_TRUE(info);
    rig.manager->setScannerInfo(info);
    rig.manager->startSystemQueuesTracking();
    ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateNoQueue));

    rig.manager->createQueueForCurrentDevice();
    EXPECT_EQ(rig.manager->managerState(), TVKAdvancedSettingsManagerStateCreatingQueue);
    rig.manager->createQueueForCurrentDevice(); // one creation at a time
    // Still one processor after two calls: while one is at work, a further request is ignored.
    ASSERT_EQ(rig.processors.size(), 1);
    const auto processor = rig.processors.first();
    EXPECT_EQ(processor->device, rig.device);
    EXPECT_EQ(processor->queueType, TVKQueueTypeScannerOnly);
    EXPECT_EQ(processor->scannerInfo, info);
    EXPECT_TRUE(processor->queuesForRemoving.isEmpty());
    EXPECT_EQ(processor->starts, 1);

    // The credential request goes to the screen; missing credentials go on as empty texts.
    rig.screen.onChallenge = [](TVKAdvancedSettingsManager &m) { m.continueWithUsername(QString(), "secret"); };
    processor->challenge();
    EXPECT_EQ(rig.screen.challenges, 1);
    ASSERT_EQ(processor->credentials.size(), 1);
    // In Qt a null string compares equal to an empty one, so the list comparison that follows
    // could not tell them apart. This line is what checks that the null user name was turned into
    // an empty text.
    EXPECT_FALSE(processor->credentials.first().at(0).isNull());
    EXPECT_EQ(processor->credentials.first(), (QStringList{"", "secret"}));

    // The queue is there and the processor reports; the search's next poll decides, long before
    // the delayed update would.
    rig.addQueue(QStringLiteral("QZ_Model_400_Scanner"), "mdns://" + kScannerName);
    // The queue was added before this report, so the next load already lists it. The other way
    // round, a poll in between could still see no queue.
    processor->finish(std::nullopt);
    EXPECT_FALSE(rig.manager->deviceQueueProcessor());
    EXPECT_EQ(processor->stops, 1);
    EXPECT_EQ(processor->delegate, nullptr);
    // The report alone does not end the creating state, even without an error. It releases the
    // processor and schedules the delayed update; the state then follows from what the search
    // sees.
    EXPECT_EQ(rig.manager->managerState(), TVKAdvancedSettingsManagerStateCreatingQueue);
    EXPECT_TRUE(rig.manager->hasPendingStateUpdate());
    ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateQueueExists));
    // Once the search has decided, the scheduled update is cancelled. Left pending, it could later
    // act on a creation that is already over.
    EXPECT_FALSE(rig.manager->hasPendingStateUpdate());
    EXPECT_EQ(rig.screen.states, (QList<qint64>{4, 5, 3}));
}

TEST(ScannerQueueManager, AFailedCreationGoesBackToNoQueueAfterTheDelay) {
    ManagerRig rig({kNeverInTest, kSoon});
    rig.manager->setScannerInfo(scannerInfoFoundByBrowser(rig.device));
    rig.manager->startSystemQueuesTracking();
    ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateNoQueue));
    rig.manager->createQueueForCurrentDevice();
    ASSERT_EQ(rig.processors.size(), 1);
    // An error takes the same way as a success: the state stays at creating until the update 0.1 s
    // later. No queue has been added by then, so the update arrives at no queue and 4 is reported
    // a second time.
    rig.processors.first()->finish(Error(QStringLiteral("com.qz.tarvik.DeviceQueueProcessor"), 3));
    EXPECT_EQ(rig.manager->managerState(), TVKAdvancedSettingsManagerStateCreatingQueue);
    ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateNoQueue));
    EXPECT_EQ(rig.screen.states, (QList<qint64>{4, 5, 4}));

}

// The program's own processor (the device queue processor behind the adapter) for a device that
// only scans, against a scripted local print server: a refused creation goes back to NoQueue; an
// accepted one is found by the search under the device URI the server was sent.
TEST(ScannerQueueManager, TheDeviceQueueProcessorMakesAQueueTheSearchFinds) {
    // Names an administrators' group that should not exist on the machine, so that the outcome
    // does not depend on the groups of the user running the test. The test counts on exactly one
    // credential request.
    UserDefaults::standard().setValue(TVKUserManagement::AdministratorGroupKey, QString("no-such-group-pravon"));
    struct Case {
        const char *name;
        ScriptedPrintServer::Answer addAnswer;
        State finalState;
        QList<qint64> states;
        // After an accepted creation the search's poll decides, not the delayed update.
        Seconds stateUpdateDelay;
    };
    // The refused case needs the short delay: no queue ever appears, so nothing but the delayed
    // update can lead away from the creating state.
    const Case cases[] = {
        {"creation refused", {200, 0x0400}, TVKAdvancedSettingsManagerStateNoQueue, {4, 5, 4}, kSoon},
        {"creation accepted", {}, TVKAdvancedSettingsManagerStateQueueExists, {4, 5, 3}, kNeverInTest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedPrintServer::Answer addAnswer = c.addAnswer;
        // Only the request that adds the queue gets the case's answer; any other operation gets
        // the default one, so the two cases differ in that single reply.
        ScriptedPrintServer server([addAnswer](int op, int) {
            return op == ScriptedPrintServer::AddModifyPrinter ? addAnswer : ScriptedPrintServer::Answer{};
        });
        ASSERT_TRUE(server.start());
        IPPServerSettings::setLocalServer(server.address());
        ManagerRig rig;
        rig.device->prints = false;
        QList<std::shared_ptr<TVKScannerQueueProcessorAdapter>> adapters;
        // Replaces the manager that the rig made, which is still idle, by one whose processors are
        // real. The search still runs on the rig's script and simulated system, so it learns
        // nothing from the print server on loopback. The new manager has no delegate yet, which is
        // why the screen is set again below.
        rig.manager = TVKAdvancedSettingsManager::make(
            rig.device,
            [&rig](TVKQueueMatchingBlock block) {
                return TVKDeviceQueueSearcher::make(std::move(block), rig.script.factory(), rig.system);
            },
            [&adapters](std::shared_ptr<ITVKPrinter> d, TVKQueueType type, std::shared_ptr<TVKICDeviceInfo> info,
                        QStringList removing) -> std::shared_ptr<ITVKScannerQueueProcessor> {
                auto processor = std::make_shared<TVKDeviceQueueProcessor>(std::move(d), type, std::move(info),
                                                                           std::move(removing));
                // Gives the creator a minimal PPD text directly, so the test does not depend on
                // where a PPD would otherwise come from.
                processor->setCreatorFactory([](const std::shared_ptr<ITVKPrinter> &device,
                                                const std::shared_ptr<TVKICDeviceInfo> &scanner, TVKQueueType t) {
                    auto creator = std::make_shared<TVKDeviceQueueCreator>(device, scanner, t);
                    creator->setPPDContent(QStringLiteral("*PPD-Adobe: \"4.3\"\n"));
                    return creator;
                });
                adapters.append(std::make_shared<TVKScannerQueueProcessorAdapter>(processor));
                return adapters.last();
            },
            {kNeverInTest, c.stateUpdateDelay});
        rig.manager->setDelegate(&rig.screen);
        rig.screen.onChallenge = [](TVKAdvancedSettingsManager &m) { m.continueWithUsername("admin", "secret"); };
        rig.manager->setScannerInfo(scannerInfoFoundByBrowser(rig.device));
        rig.manager->startSystemQueuesTracking();
        ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateNoQueue));

        rig.manager->createQueueForCurrentDevice();
        EXPECT_EQ(rig.manager->managerState(), TVKAdvancedSettingsManagerStateCreatingQueue);
        ASSERT_EQ(adapters.size(), 1);
        EXPECT_EQ(adapters.first()->processor()->queueType(), TVKQueueTypeScannerOnly);
        // The manager lets go of the processor when it has reported, so this waits for the end of
        // the creation, whether it succeeded or not. It involves real exchanges with the server,
        // hence the long limit.
        ASSERT_TRUE(spinUntil([&] { return !rig.manager->deviceQueueProcessor(); }, std::chrono::seconds(60)));
        EXPECT_EQ(rig.screen.challenges, 1);
        EXPECT_EQ(server.count(ScriptedPrintServer::AddModifyPrinter), 1);
        if (c.finalState == TVKAdvancedSettingsManagerStateQueueExists) {
            // The queue as the print server keeps it: under the device URI it was sent.
            std::optional<QString> sent;
            // Takes the first request that carries the attribute; requests without it leave the
            // result empty.
            for (const HTTPRecordedRequest &request : server.http().requests())
                if (!sent)
                    sent = sentDeviceURI(request.body);
            ASSERT_TRUE(sent);
            EXPECT_EQ(*sent, QStringLiteral("pravon-scanner://airscan%3Ae0%3AQZ%20Model%20400%20%5B5C0A11%5D"));
            // Uses the URI exactly as it was sent, still percent-encoded, and not one made from
            // the constants. That way the test shows that what the creator writes is what the
            // manager's matching accepts.
            rig.addQueue(QStringLiteral("QZ_Model_400_Scanner"), *sent);
        }
        ASSERT_TRUE(rig.waitForState(c.finalState));
        EXPECT_EQ(rig.screen.states, c.states);
        IPPServerSettings::setLocalServer({});
    }
}

TEST(ScannerQueueManager, CancellingTheCredentialsSheetEndsTheCreationAtOnce) {
    struct Case {
        const char *name;
        bool queueExists;
        State expected;
    };
    const Case cases[] = {
        {"no queue", false, TVKAdvancedSettingsManagerStateNoQueue},
        {"a queue made again", true, TVKAdvancedSettingsManagerStateQueueExists},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Neither the delayed update nor any search report ends the creation here.
        ManagerRig rig;
        // With a queue present, the search reports that it exists, and a creation can be started
        // from that state as well.
        if (c.queueExists)
            rig.addQueue(QStringLiteral("Scanner_Queue"), "mdns://" + kScannerName);
        rig.manager->setScannerInfo(scannerInfoFoundByBrowser(rig.device));
        rig.manager->startSystemQueuesTracking();
        ASSERT_TRUE(rig.waitForState(c.expected));
        rig.manager->createQueueForCurrentDevice();
        ASSERT_EQ(rig.processors.size(), 1);
        const auto processor = rig.processors.first();
        // The cancellation comes from inside the processor's own challenge call. The manager
        // releases the processor there, and the reference held by the test keeps the object alive
        // until the call has returned.
        rig.screen.onChallenge = [](TVKAdvancedSettingsManager &m) { m.stopQueueCreation(); };
        processor->challenge();
        // Checked without turning the run loop, so the state must have been restored from what the
        // search last found: 3, 5, 3 with the queue and 4, 5, 4 without it.
        EXPECT_EQ(rig.manager->managerState(), c.expected);
        EXPECT_FALSE(rig.manager->deviceQueueProcessor());
        EXPECT_EQ(processor->stops, 1);
        EXPECT_TRUE(processor->credentials.isEmpty());
        EXPECT_EQ(rig.screen.states, (QList<qint64>{c.expected, 5, c.expected}));
        // A new attempt is possible at once.
        rig.screen.onChallenge = nullptr;
        // The second processor shows that cancelling left nothing behind that would make the
        // manager ignore a new request.
        rig.manager->createQueueForCurrentDevice();
        EXPECT_EQ(rig.processors.size(), 2);
        EXPECT_EQ(rig.manager->managerState(), TVKAdvancedSettingsManagerStateCreatingQueue);
    }
}

TEST(ScannerQueueManager, StopEndsEverythingAndLaterTimersChangeNothing) {
    ManagerRig rig({kSoon, kSoon});
    rig.manager->setScannerInfo(scannerInfoFoundByBrowser(rig.device));
    rig.manager->startSystemQueuesTracking();
    ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateNoQueue));
    const std::shared_ptr<TVKDeviceQueueSearcher> searcher = rig.manager->deviceQueueSearcher();

    // A finished creation's delayed update is pending, and a second creation runs.
    rig.manager->createQueueForCurrentDevice();
    // Releases the first processor while the state stays at creating. The next request is accepted
    // nevertheless: a processor at work blocks a creation, the state by itself does not. That is
    // also why 5 appears only once in the list below.
    rig.processors.first()->finish(std::nullopt);
    rig.manager->createQueueForCurrentDevice();
    ASSERT_EQ(rig.processors.size(), 2);
    rig.manager->stop();
    EXPECT_EQ(rig.manager->managerState(), TVKAdvancedSettingsManagerStateIdle);
    EXPECT_FALSE(rig.manager->deviceQueueSearcher());
    EXPECT_FALSE(searcher->isTracking());
    EXPECT_FALSE(rig.manager->deviceQueueProcessor());
    EXPECT_EQ(rig.processors.last()->stops, 1);
    EXPECT_FALSE(rig.manager->hasPendingStateUpdate());
    // Four times the 0.1 s of both timers, so one that had survived stop() would have added a
    // state after the final 0.
    spinFor(std::chrono::milliseconds(400));
    EXPECT_EQ(rig.screen.states, (QList<qint64>{4, 5, 0}));

    // Started again without scanner information forgotten: it searches again.
    rig.manager->startSystemQueuesTracking();
    ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateNoQueue));
}

TEST(ScannerQueueManager, ReleasingTheManagerStopsItsProcessorWithoutReports) {
    ManagerRig rig;
    rig.manager->setScannerInfo(scannerInfoFoundByBrowser(rig.device));
    rig.manager->startSystemQueuesTracking();
    ASSERT_TRUE(rig.waitForState(TVKAdvancedSettingsManagerStateNoQueue));
    rig.manager->createQueueForCurrentDevice();
    const std::shared_ptr<TVKDeviceQueueSearcher> searcher = rig.manager->deviceQueueSearcher();
    // Taken before the release, so that any report made while the manager is being destroyed shows
    // as a longer list.
    const int reported = rig.screen.states.size();
    // Drops the reference that should be the last one. If a timer, the searcher or the processor
    // kept the manager alive, the processor would not be stopped and the next checks would fail.
    rig.manager.reset();
    EXPECT_EQ(rig.processors.first()->stops, 1);
    EXPECT_EQ(rig.processors.first()->delegate, nullptr);
    EXPECT_FALSE(searcher->isTracking());
    EXPECT_EQ(rig.screen.states.size(), reported);
    rig.manager = TVKAdvancedSettingsManager::make(rig.device); // for the rig's own clean-up
}

} // namespace pravon::test
