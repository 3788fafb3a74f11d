// The Wi-Fi network browser over a simulated radio: answers in issue order on the main thread,
// cancelled and dropped requests, the registry of completions, joining with given, cached and
// stored pass phrases, retries, the three-try scan by name, and the monitoring loop on a clock
// of the test's own.
#include "netconfig/state/TVKWirelessNetworkBrowser.h"
#include "platform/wifi/NetworkManagerErrors.h"
#include "platform/wifi/SimulatedWifiBackend.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/ScriptedBrowserClock.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

using Browser = TVKWirelessNetworkBrowser;

// Holds the browser's queue inside the radio's next call until the test opens it.
class Gate {
public:
    // Only calls that reach pass() after this are held. open_ starts out true, so a gate that was
    // never closed lets every call through.
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        // Both kinds of waiter share the one condition variable, so all are woken and each tests
        // its own predicate again.
        cv_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        // Set and announced before the wait begins, so that waitUntilHeld() can return while the
        // calling thread is still stuck here.
        waiting_ = true;
        cv_.notify_all();
        // The limit keeps a test that fails before open() from blocking the queue for good. It is
        // longer than the 30 seconds of waitUntilHeld(), so that wait gives up first.
        cv_.wait_for(lock, 60s, [this] { return open_; });
        waiting_ = false;
    }
    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 30s, [this] { return waiting_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = true;
    bool waiting_ = false;
};

// The defaults give an encrypted access point on 2437 MHz. An open one needs the frequency spelled
// out too, as in accessPoint("OpenCafe", 2412, false).
WifiAccessPoint accessPoint(const char *ssid, int frequency = 2437, bool encrypted = true) {
    WifiAccessPoint ap;
    ap.ssid = QByteArray(ssid);
    // The last part is derived from the name and lies between 10 and 99, so it has two digits: a
    // hash of 125 gives 125 % 90 + 10 = 45. The same name gives the same bssid, so a second access
    // point of one network must be given its own.
    ap.bssid = QStringLiteral("00:11:22:33:44:%1").arg(qHash(QByteArray(ssid)) % 90 + 10);
    ap.frequencyMHz = frequency;
    ap.rssi = -50;
    ap.privacy = encrypted;
    if (encrypted)
        ap.rsnKeyManagement = {QStringLiteral("wpa-psk")};
    return ap;
}

// Goes through the interface's own conversion, so that the tests hand the browser the same kind of
// record that conversion makes from an access point.
TVKWirelessNetworkPtr networkOf(const WifiAccessPoint &ap) {
    return std::make_shared<const TVKWirelessNetwork>(TVKWirelessInterface::scanRecordOfAccessPoint(ap));
}

// Lets a test queue a failure by kind alone; the tests then check which of the interface's error
// codes the browser answers with.
Error backendError(WifiErrorKind kind) {
    return NetworkManagerErrors::error(kind, QString(), QString());
}

// The order of the members matters: they are initialised as declared, and the browser is made from
// the radio and the clock. Each test, or each row of a table, builds its own fixture, so counters,
// cached pass phrases and the joined network start afresh.
struct BrowserFixture {
    std::shared_ptr<SimulatedWifiBackend> radio = std::make_shared<SimulatedWifiBackend>();
    test::ScriptedBrowserClock clock;
    std::shared_ptr<Browser> browser = Browser::make(radio, clock.timing());
    BrowserFixture() { radio->setNetworks({accessPoint("HomeNet"), accessPoint("OpenCafe", 2412, false)}); }
    // Runs before any member is destroyed, so the browser is shut down while the radio and the
    // clock still exist.
    ~BrowserFixture() { browser->shutDown(true); }

    // Joins and waits for the answer.
    std::optional<Error> join(const TVKWirelessNetworkPtr &network, const std::optional<QString> &password) {
        bool done = false;
        std::optional<Error> result;
        browser->requestAssociationToNetwork(network, password, [&](const std::optional<Error> &error) {
            // The result is stored before the flag, because the flag is what ends the wait.
            result = error;
            done = true;
        });
        EXPECT_TRUE(test::spinUntil([&] { return done; }));
        // An empty result means joined, so EXPECT_FALSE(f.join(...)) reads as success. A wait that
        // runs out also returns empty, but has by then failed the expectation above.
        return result;
    }
    // Waits for the answer so that the next join starts from a radio that has left its network;
    // otherwise it could be taken for a join to the network already joined.
    void leave() {
        bool done = false;
        browser->requestDisassociationWithCompletion([&] { done = true; });
        EXPECT_TRUE(test::spinUntil([&] { return done; }));
    }
};

// Five requests of different kinds are issued without waiting in between. The completions ignore
// what they are given, since only their order and thread matter here.
TEST(WirelessBrowser, AnswersComeOnTheMainThreadInIssueOrder) {
    BrowserFixture f;
    QStringList order;
    bool mainThreadOnly = true;
    const auto note = [&](const char *what) {
        order.append(QString::fromLatin1(what));
        // Once false it stays false, so a single answer on another thread is enough to fail the
        // test.
        mainThreadOnly = mainThreadOnly && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    f.browser->requestChangePowerState(true, [&](const std::optional<Error> &) { note("power"); });
    f.browser->requestScanForNetworkWithName(QStringLiteral("HomeNet"), [&](const auto &) { note("scan"); });
    f.browser->requestAssociationToNetworkWithName(QStringLiteral("HomeNet"), QStringLiteral("pw"),
                                                   [&](const std::optional<Error> &) { note("join"); });
    f.browser->requestKeychainPasswordForNetwork(networkOf(accessPoint("HomeNet")), nullptr,
                                                 [&](const std::optional<QString> &) { note("password"); });
    f.browser->requestDisassociationWithCompletion([&] { note("leave"); });
    ASSERT_TRUE(test::spinUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, QStringList({"power", "scan", "join", "password", "leave"}));
    EXPECT_TRUE(mainThreadOnly);
    EXPECT_EQ(f.browser->pendingRequestCount(), 0) << "finished requests leave the registry";
}

TEST(WirelessBrowser, CancelledAndDroppedRequestsEndSilently) {
    BrowserFixture f;
    Gate gate;
    // The hook is in place before the first request, but holds nothing until the gate is closed.
    f.radio->setCallHook([&](const char *) { gate.pass(); });
    int cancelledCalls = 0, droppedCalls = 0, laterCalls = 0;

    // Cancelled while its work waits on the queue.
    gate.close();
    const auto token = TVKCancellationToken::make();
    f.browser->requestScanForNetworkWithName(QStringLiteral("HomeNet"), [&](const auto &) { ++cancelledCalls; }, token);
    // Without this wait the token could be cancelled before the scan had begun, which is the
    // separate case tested further down.
    ASSERT_TRUE(gate.waitUntilHeld());
    token->cancel();
    gate.open();

    // Dropped with the other completions while under way.
    gate.close();
    f.browser->requestAssociationToNetworkWithName(QStringLiteral("HomeNet"), QStringLiteral("pw"),
                                                   [&](const std::optional<Error> &) { ++droppedCalls; });
    // Queued behind the join, so that the removal has to drop a request that has not started as
    // well as one under way. Neither has a token.
    f.browser->requestChangePowerState(false, [&](const std::optional<Error> &) { ++droppedCalls; });
    ASSERT_TRUE(gate.waitUntilHeld());
    // Called while the gate is shut, so neither of the two answers can have been delivered yet.
    f.browser->removePreviousRequestHandlers();
    gate.open();

    // Cancelled before its work starts: nothing is done at all.
    const auto early = TVKCancellationToken::make();
    early->cancel();
    f.browser->requestDisassociationWithCompletion([&] { ++cancelledCalls; }, early);

    // Serves as a marker: answers come in issue order, so once this one arrives the earlier
    // requests have had their turn.
    f.browser->requestDisassociationWithCompletion([&] { ++laterCalls; });
    ASSERT_TRUE(test::spinUntil([&] { return laterCalls == 1; }));
    // Counts of zero prove little if read too soon; the extra time gives an unwanted late
    // completion the chance to show up.
    test::spinFor(100ms);
    EXPECT_EQ(cancelledCalls, 0);
    EXPECT_EQ(droppedCalls, 0);
    // The one leave is that of the marker request. Had the cancelled one reached the radio, the
    // count would be 2.
    EXPECT_EQ(f.radio->counts().leaves, 1) << "the cancelled leave did nothing";
    EXPECT_EQ(f.browser->pendingRequestCount(), 0) << "cancelled requests leave the registry too";
}

TEST(WirelessBrowser, JoiningWithGivenCachedStoredAndNoPassPhrase) {
    BrowserFixture f;
    const auto home = networkOf(accessPoint("HomeNet"));
    // Two separate settings: the first is the pass phrase the radio accepts, the second the one
    // its store hands out. A test can set them apart.
    f.radio->setPassword("HomeNet", QStringLiteral("right"));
    f.radio->setStoredPassword("HomeNet", QStringLiteral("right"));

    // No pass phrase: the stored one is used, and cached once it worked.
    EXPECT_FALSE(f.join(home, std::nullopt));
    EXPECT_EQ(f.radio->joinPasswords().last(), QStringLiteral("right"));
    EXPECT_EQ(f.radio->counts().storedLookups, 1);

    // Joining the network already joined succeeds without a call.
    const int joins = f.radio->counts().joins;
    EXPECT_FALSE(f.join(home, QStringLiteral("whatever")));
    EXPECT_EQ(f.radio->counts().joins, joins);

    // After leaving, the cached pass phrase serves without a look-up.
    f.leave();
    EXPECT_FALSE(f.join(home, std::nullopt));
    // Still 1 from the first join: a second look-up would mean that the cache had not been used.
    EXPECT_EQ(f.radio->counts().storedLookups, 1);

    // A wrong pass phrase fails and removes the cached one; the next join falls back to the store.
    f.leave();
    // The right pass phrase is still in the cache at this point, and the one given takes
    // precedence over it.
    const std::optional<Error> wrong = f.join(home, QStringLiteral("wrong"));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->domain, TVKWirelessInterface::ErrorDomain);
    EXPECT_EQ(wrong->code, TVKWirelessInterface::ErrorFailed);
    EXPECT_TRUE(wrong->underlyingError());
    EXPECT_FALSE(f.join(home, std::nullopt));
    // The rise from 1 to 2 shows that the cached entry went with the failure; had it stayed, this
    // join would have been served without a look-up.
    EXPECT_EQ(f.radio->counts().storedLookups, 2);
    EXPECT_EQ(f.radio->joinPasswords().last(), QStringLiteral("right"));

    // A cached pass phrase that is forgotten is looked up again.
    f.leave();
    // Neither removal takes a completion, so there is nothing to wait for. The look-up count going
    // from 2 to 3 shows that the entry was gone when the join ran.
    f.browser->requestRemoveCachedPassword(QStringLiteral("HomeNet"));
    f.browser->requestRemoveCachedPassword(std::nullopt);
    EXPECT_FALSE(f.join(home, std::nullopt));
    EXPECT_EQ(f.radio->counts().storedLookups, 3);

    // An open network is joined without a pass phrase.
    EXPECT_FALSE(f.join(networkOf(accessPoint("OpenCafe", 2412, false)), std::nullopt));
    // The radio records a join without a pass phrase as an empty entry, so this tells "none sent"
    // from "the last one sent again".
    EXPECT_EQ(f.radio->joinPasswords().last(), std::nullopt);

    // No network.
    const std::optional<Error> none = f.join(nullptr, std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->code, TVKWirelessInterface::ErrorNoNetwork);
}

TEST(WirelessBrowser, JoinRetriesOnlyAfterTimeOutsTable) {
    struct Case {
        const char *name;
        // Handed to the radio in this order, one per attempt. When they are used up, the next
        // attempt succeeds, as in the first row.
        QList<WifiErrorKind> failures;
        int attempts;
        std::optional<int> code;
        // One less than the attempts in each row, because the browser pauses between two attempts
        // and not after the last: three time-outs make 3 attempts and 2 pauses.
        int pauses;
    };
    const Case cases[] = {
        {"two time-outs, then success", {WifiErrorKind::TimedOut, WifiErrorKind::TimedOut}, 3, std::nullopt, 2},
        {"three time-outs", {WifiErrorKind::TimedOut, WifiErrorKind::TimedOut, WifiErrorKind::TimedOut}, 3,
         TVKWirelessInterface::ErrorTimedOut, 2},
        {"refused", {WifiErrorKind::NotPermitted}, 1, TVKWirelessInterface::ErrorNotPermitted, 0},
        {"a time-out, then another failure", {WifiErrorKind::TimedOut, WifiErrorKind::Failed}, 2,
         TVKWirelessInterface::ErrorFailed, 1},
    };
    for (const Case &c : cases) {
        BrowserFixture f;
        for (WifiErrorKind kind : c.failures)
            f.radio->queueJoinResult(backendError(kind));
        // An open network needs no pass phrase, so neither the cache nor the store plays a part in
        // the counts.
        const std::optional<Error> error = f.join(networkOf(accessPoint("OpenCafe", 2412, false)), std::nullopt);
        EXPECT_EQ(f.radio->counts().joins, c.attempts) << c.name;
        EXPECT_EQ(error ? std::optional<int>(error->code) : std::nullopt, c.code) << c.name;
        EXPECT_EQ(f.clock.pauses().size(), c.pauses) << c.name;
        // The rows without a retry have an empty list, on which first() must not be called.
        if (!f.clock.pauses().isEmpty()) {
            EXPECT_EQ(f.clock.pauses().first(), Browser::JoinRetryDelay) << c.name;
        }
    }
}

TEST(WirelessBrowser, AScanByNameTriesThreeTimes) {
    struct Case {
        const char *name;
        // How many of the next scans come back without the network. The last row asks for 5, more
        // than the tries allowed, so a count of 3 shows that the browser stopped by itself.
        int emptyScans;
        int scans;
        int found;
    };
    const Case cases[] = {
        {"found at once", 0, 1, 1},
        {"found on the second try", 1, 2, 1},
        {"found by none of three", 5, 3, 0},
    };
    for (const Case &c : cases) {
        BrowserFixture f;
        f.radio->failNextScans(c.emptyScans);
        // The outer optional tells whether the completion has run, the inner one is the answer. A
        // scan that found nothing gives an empty list, which differs from the missing list given
        // while the radio is off.
        std::optional<std::optional<Browser::Networks>> answer;
        f.browser->requestScanForNetworkWithName(QStringLiteral("homenet"),
                                                 [&](const std::optional<Browser::Networks> &n) { answer = n; });
        ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); })) << c.name;
        EXPECT_EQ(f.radio->counts().namedScans, c.scans) << c.name;
        ASSERT_TRUE(answer->has_value()) << c.name;
        EXPECT_EQ((*answer)->size(), c.found) << c.name << ": names compare without case";
    }
    // Powered off: no scan, no networks.
    BrowserFixture off;
    // Switched off at the radio and not through the browser, so the browser has to find out by
    // itself.
    off.radio->setPowered(false);
    std::optional<std::optional<Browser::Networks>> answer;
    off.browser->requestScanForNetworkWithName(QStringLiteral("HomeNet"), [&](const auto &n) { answer = n; });
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
    // This counter includes the scans by name, so zero rules out both kinds.
    EXPECT_EQ(off.radio->counts().scans, 0);
}

// Notes one word per call in the order of arrival, so that a test can compare which calls came and
// in what order with a single list.
class RecordingDelegate : public TVKWirelessNetworkBrowserDelegate {
public:
    QStringList calls;
    void wirelessNetworkBrowserPowerDidChange(Browser &) override { calls.append(QStringLiteral("power")); }
    void wirelessNetworkBrowserDidChangeJoinedNetwork(Browser &) override { calls.append(QStringLiteral("joined")); }
    void wirelessNetworkBrowserDidStartNetworksUpdate(Browser &) override { calls.append(QStringLiteral("start")); }
    void wirelessNetworkBrowserDidChangeAvailableNetworks(Browser &) override {
        calls.append(QStringLiteral("networks"));
    }
};

TEST(WirelessBrowser, TheMonitoringLoopScansAtOnceThenEveryFifthTurn) {
    BrowserFixture f;
    RecordingDelegate delegate;
    f.browser->setDelegate(&delegate);
    f.browser->setScanningNetworks(true);
    // The radio counts scans by name among all scans, so they are taken off to leave the scans of
    // all networks.
    const auto fullScans = [&] { return f.radio->counts().scans - f.radio->counts().namedScans; };
    // Runs one turn of the loop and waits until it has armed the next one.
    const auto turn = [&] {
        // Read before the clock moves. Read afterwards, it might already include the newly armed
        // turn, and the wait would then look for one more that never comes.
        const int before = f.clock.scheduled();
        f.clock.advance(Browser::MonitoringInterval);
        return test::pollUntil([&] { return f.clock.scheduled() > before; });
    };

    f.browser->startMonitoringInterfaceState();
    ASSERT_TRUE(test::pollUntil([&] { return f.clock.scheduled() == 1; }));
    EXPECT_EQ(fullScans(), 1) << "the first turn scans at once";
    ASSERT_TRUE(test::spinUntil([&] { return f.browser->availableNetworks().get().has_value(); }));
    EXPECT_EQ(f.browser->availableNetworks().get()->size(), 2);
    EXPECT_EQ(delegate.calls, QStringList({"start", "networks"}));

    // Starting the loop ran turn one, so these four are turns two to five and the one after them
    // is the sixth.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(turn());
    EXPECT_EQ(fullScans(), 1) << "turns two to five only re-read the state";
    ASSERT_TRUE(turn());
    EXPECT_EQ(fullScans(), 2) << "the sixth turn, ten seconds later, scans again";
    // Two calls for each of the two full scans, "start" and "networks".
    ASSERT_TRUE(test::spinUntil([&] { return delegate.calls.size() == 4; }));

    // The radio is switched off elsewhere: the next turn notices it.
    delegate.calls.clear();
    f.radio->setPowered(false);
    ASSERT_TRUE(turn());
    // Waits for the later of the two expected calls, so the whole list can be compared below. It
    // holds no "start", because this turn is not one that scans.
    ASSERT_TRUE(test::spinUntil([&] { return delegate.calls.contains(QStringLiteral("power")); }));
    EXPECT_EQ(f.browser->powerState().get(), std::optional<bool>(false));
    EXPECT_FALSE(f.browser->availableNetworks().get().has_value()) << "no networks while off";
    EXPECT_EQ(delegate.calls, QStringList({"networks", "power"}));

    // Joined elsewhere: the change of network is published.
    f.radio->setPowered(true);
    f.radio->setJoined(accessPoint("HomeNet"));
    ASSERT_TRUE(turn());
    ASSERT_TRUE(test::spinUntil([&] { return f.browser->associatedNetworkName().get().has_value(); }));
    EXPECT_EQ(f.browser->associatedNetworkName().get(), QStringLiteral("HomeNet"));
    // A wait of its own, since the published name may be seen before the delegate has been called.
    ASSERT_TRUE(test::spinUntil([&] { return delegate.calls.contains(QStringLiteral("joined")); }));

    // Stopped: the loop ends at its next turn and arms no other.
    f.browser->stopMonitoringInterfaceState();
    // Read after stopping. The turn armed earlier still fires when the clock moves, and must leave
    // both counters as they are.
    const int scheduled = f.clock.scheduled();
    const int scans = f.radio->counts().scans;
    f.clock.advance(Browser::MonitoringInterval);
    bool drained = false;
    // Queued behind the turn just fired, so its completion shows that the turn is over and the
    // counters are final.
    f.browser->updateInterfaceState([&] { drained = true; });
    ASSERT_TRUE(test::spinUntil([&] { return drained; }));
    EXPECT_EQ(f.clock.scheduled(), scheduled);
    EXPECT_EQ(f.radio->counts().scans, scans);
    // The delegate was declared after the fixture and is destroyed before it, so the browser must
    // let go of it before the fixture shuts the browser down.
    f.browser->setDelegate(nullptr);
}

// Stopping and starting again within one turn, in any order and as often as asked, leaves one
// loop: one turn armed per interval and one full scan every fifth turn, never more.
TEST(WirelessBrowser, RestartsWithinATurnLeaveOneLoop) {
    BrowserFixture f;
    f.browser->setScanningNetworks(true);
    // Waits until the work queued so far is done. Counting armed turns instead would not do here,
    // since how many there should be is the very thing under test.
    const auto drain = [&] {
        bool drained = false;
        f.browser->updateInterfaceState([&] { drained = true; });
        return test::spinUntil([&] { return drained; });
    };
    f.browser->startMonitoringInterfaceState();
    ASSERT_TRUE(test::pollUntil([&] { return f.clock.scheduled() == 1; }));
    for (int i = 0; i < 3; ++i) {
        f.browser->stopMonitoringInterfaceState();
        f.browser->startMonitoringInterfaceState();
        f.browser->startMonitoringInterfaceState(); // twice: the second changes nothing
    }
    ASSERT_TRUE(drain());
    // The turn that ends the loops of the earlier starts.
    f.clock.advance(Browser::MonitoringInterval);
    ASSERT_TRUE(drain());
    // Taken after the restarts have settled, because the scans they set off are no part of the
    // rate measured below.
    const int scans = f.radio->counts().scans - f.radio->counts().namedScans;
    // Any five turns in a row contain exactly one that scans, so the test need not know where in
    // its cycle the loop stands.
    for (int turn = 0; turn < 5; ++turn) {
        SCOPED_TRACE(turn);
        const int before = f.clock.scheduled();
        f.clock.advance(Browser::MonitoringInterval);
        ASSERT_TRUE(drain());
        // A second loop left over from a restart would arm a turn too and make this 2.
        EXPECT_EQ(f.clock.scheduled() - before, 1) << "loops running";
    }
    EXPECT_EQ(f.radio->counts().scans - f.radio->counts().namedScans - scans, 1) << "full scans in five turns";
    f.browser->stopMonitoringInterfaceState();
}

TEST(WirelessBrowser, APowerChangeReportsTheStateAndFailuresTheRadiosError) {
    BrowserFixture f;
    std::optional<std::optional<Error>> answer;
    f.browser->requestChangePowerState(false, [&](const std::optional<Error> &e) { answer = e; });
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(f.browser->powerState().get(), std::optional<bool>(false));

    // The next power change fails at the radio, so the radio stays off although it was asked to go
    // on.
    f.radio->queuePowerResult(backendError(WifiErrorKind::NotPermitted));
    // Without the reset the wait below would end at once on the answer to the previous request.
    answer.reset();
    f.browser->requestChangePowerState(true, [&](const std::optional<Error> &e) { answer = e; });
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->code, TVKWirelessInterface::ErrorNotPermitted);
    EXPECT_EQ(f.browser->powerState().get(), std::optional<bool>(false)) << "the state read, not the one asked for";

    // The fixture shuts the browser down once more at its end, so a second call has to be
    // harmless.
    f.browser->shutDown(true);
    answer.reset();
    // A request made after the shutdown is still answered, with the cancelled error, so a caller
    // waiting for its completion is not left hanging.
    f.browser->requestChangePowerState(true, [&](const std::optional<Error> &e) { answer = e; });
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->code, TVKWirelessInterface::ErrorCancelled);
}

} // namespace

namespace {

TEST(WirelessBrowser, AFullScanIsCompletedWithTheJoinedNetwork) {
    const WifiAccessPoint home24 = accessPoint("HomeNet", 2437);
    WifiAccessPoint home5 = accessPoint("HomeNet", 5180);
    // accessPoint() would give both the same bssid, and the lists of missed access points below
    // tell them apart by it. The letter keeps it clear of the derived ones, which end in digits.
    home5.bssid = QStringLiteral("00:11:22:33:44:F5");
    struct Case {
        const char *name;
        QList<WifiAccessPoint> inRange;
        QStringList missed; // by the scan of all networks
        // In the second row the full scan lists only the 5 GHz record and the scan by name returns
        // both. Only the 2.4 GHz one is added, which makes 2 records, 1 of them on 5 GHz; adding
        // both would make 3 and 2.
        int homeRecords;
        int home5GHzRecords;
    };
    const Case cases[] = {
        {"missed entirely: the records of a scan by its name are added", {home24, home5}, {home24.bssid, home5.bssid},
         2, 1},
        {"listed on 5 GHz only: only the named scan's records outside 5 GHz are added", {home24, home5},
         {home24.bssid}, 2, 1},
        {"listed on 2.4 GHz: nothing is added", {home24}, {}, 1, 0},
    };
    for (const Case &c : cases) {
        BrowserFixture f;
        f.radio->setNetworks(c.inRange);
        f.radio->setMissedByFullScans(c.missed);
        // Joined before monitoring starts, so the very first turn already has a network to
        // complete the list with.
        f.radio->setJoined(home24);
        f.browser->setScanningNetworks(true);
        f.browser->startMonitoringInterfaceState();
        // The clock is never moved here: the loop's first turn scans at once, and that one scan is
        // enough.
        ASSERT_TRUE(test::spinUntil([&] { return f.browser->availableNetworks().get().has_value(); })) << c.name;
        int home = 0, home5GHz = 0;
        const Browser::Networks listed = *f.browser->availableNetworks().get();
        for (const TVKWirelessNetworkPtr &network : listed) {
            // The comparison adds 1 or 0. A band of -1 is what marks a record as 5 GHz in the line
            // after.
            home += network->name() == QLatin1String("HomeNet");
            home5GHz += network->name() == QLatin1String("HomeNet") && network->channelBand() == -1;
        }
        EXPECT_EQ(home, c.homeRecords) << c.name;
        EXPECT_EQ(home5GHz, c.home5GHzRecords) << c.name;
        f.browser->stopMonitoringInterfaceState();
    }
}

} // namespace
