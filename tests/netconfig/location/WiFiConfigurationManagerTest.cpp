// The network-location manager and verifier over the simulated backend: the state machine and
// its guards, the delegate calls, the error codes and the causes that give them, the temporary
// profile removed and the initial profile restored on every road out (switch back, failed
// activation, shutdown in each state), and the DHCP question.
#include "netconfig/location/TVKWiFiConfigurationManager.h"
#include "netconfig/location/TVKWiFiConfigurationVerifier.h"
#include "platform/netlocation/PolkitAuthority.h"
#include "platform/netlocation/SimulatedLocationBackend.h"
#include "tests/netconfig/location/LocationDelegateRecorder.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

// Drives the manager on the test's own thread and checks each outcome in three places: the events
// the recorder received, the profiles the simulated backend holds, and the manager's state. A
// start returns before its outcome is known, so a test starts a switch, spins until the recorder
// holds the expected number of events, and only then asserts. The table tests call TearDown and
// SetUp by hand to give each case a fresh backend, manager and record. The last two tests use no
// manager and put their questions directly to the verifier and to PolkitAuthority::outcomeOf.
const QByteArray SetupNetwork = "QZ-Setup-4711";

class LocationSwitching : public ::testing::Test {
protected:
    void SetUp() override {
        // The table tests run SetUp again for each case, so the record is emptied here; leftover
        // events would satisfy waitForEvents(1) at once.
        delegate_ = test::LocationDelegateRecorder();
        backend_ = std::make_shared<SimulatedLocationBackend>();
        // Saved as "manual" so that it differs from the temporary profile's "auto", and active, so
        // that there is an initial profile to return to.
        home_ = backend_->addSavedProfile(QStringLiteral("Home"), "HomeNet", QStringLiteral("manual"), true);
        manager_ = TVKWiFiConfigurationManager::make(backend_, {0ms});
        manager_->setDelegate(&delegate_);
        // Has to be set before a switch: a start without a name fails with code 1, as the failure
        // table shows.
        manager_->setSetupNetworkName(SetupNetwork);
    }
    // The manager is given the address of delegate_, which is declared after manager_ and so
    // destroyed before it. Detaching first keeps a late call from reaching a dead recorder.
    void TearDown() override { manager_->setDelegate(nullptr); }

    // The count is the total since the record was last emptied, not the number of new events: a
    // switch is awaited with 1, the switch back after it with 2. More events than asked for also
    // satisfy it, so tests compare the whole list where the exact sequence matters.
    bool waitForEvents(int count) {
        return test::spinUntil([&] { return delegate_.events.size() >= count; });
    }
    // The computer is on its initial profile with no profile of ours left.
    void expectRestored() {
        // A fatal assertion ends only this helper, not the calling test. It guards the dereference
        // below, as the size check guards first().
        ASSERT_TRUE(backend_->active().has_value());
        EXPECT_EQ(backend_->active()->path, home_.path);
        ASSERT_EQ(backend_->profiles().size(), 1);
        EXPECT_EQ(backend_->profiles().first().profile.path, home_.path);
    }
    // Brings the manager to state 2 with exactly one event recorded, so callers go on counting
    // from 2. Its fatal assertions leave only this function; a caller that depends on the state
    // checks it again.
    void switchToLocation() {
        manager_->startSwitchingToAutoconfiguredLocation();
        ASSERT_TRUE(waitForEvents(1));
        ASSERT_EQ(delegate_.events, QStringList{QStringLiteral("switched")});
        ASSERT_EQ(manager_->state(), TVKWiFiConfigurationManager::OnLocation);
    }

    // Shared with the manager, so the test can still inspect the profiles after it has released
    // the manager.
    std::shared_ptr<SimulatedLocationBackend> backend_;
    NetworkProfile home_;
    std::shared_ptr<TVKWiFiConfigurationManager> manager_;
    test::LocationDelegateRecorder delegate_;
};

TEST_F(LocationSwitching, SwitchesToAnInMemoryDhcpProfileAndBackLeavingNothingBehind) {
    // Declared before the observation so that it outlives the callback that writes to it.
    std::vector<bool> busyChanges;
    const Observation watch = manager_->busyProperty().observe(
        [&](const PropertyChange<bool> &change) { busyChanges.push_back(change.newValue); });

    manager_->startSwitchingToAutoconfiguredLocation();
    // The state and the busy flag change inside the start call itself, before the loop has run,
    // which is why they can be checked without waiting.
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::SwitchingToLocation);
    EXPECT_TRUE(manager_->isBusy());
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate_.events, QStringList{QStringLiteral("switched")});
    // This state was read inside the delegate call, so it proves the manager had already moved on
    // when it called. Reading manager_->state() here would not show that order.
    EXPECT_EQ(delegate_.statesSeen.back(), TVKWiFiConfigurationManager::OnLocation);
    EXPECT_FALSE(manager_->isBusy());

    const auto profiles = backend_->profiles();
    // Home was saved first, so the size check makes last() the profile that the switch added.
    ASSERT_EQ(profiles.size(), 2);
    const auto &temporary = profiles.last();
    // The id is compared letter for letter, and the activation failure in the table below is keyed
    // by the same string.
    EXPECT_EQ(temporary.profile.id, QStringLiteral("Autocofigured location"));
    EXPECT_EQ(temporary.profile.ssid, SetupNetwork);
    EXPECT_EQ(temporary.ipv4Method, QStringLiteral("auto"));
    EXPECT_TRUE(temporary.inMemory);
    ASSERT_TRUE(backend_->active().has_value());
    EXPECT_EQ(backend_->active()->path, temporary.profile.path);

    manager_->startSwitchingBack();
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::SwitchingBack);
    EXPECT_TRUE(manager_->isBusy());
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate_.events, (QStringList{QStringLiteral("switched"), QStringLiteral("back")}));
    EXPECT_EQ(delegate_.statesSeen.back(), TVKWiFiConfigurationManager::Idle);
    EXPECT_FALSE(delegate_.backErrors.back().has_value());
    expectRestored();
    // Two pairs, one for each direction: true at the start, false at the end. There is no leading
    // false, because observing reports changes and not the value already there.
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false, true, false}));
}

TEST_F(LocationSwitching, StartsOutsideTheirStateAreIgnored) {
    // Switching back in state 0.
    manager_->startSwitchingBack();
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::Idle);

    // In state 1 (held at the authorization): neither start does anything.
    backend_->holdAuthorization();
    manager_->startSwitchingToAutoconfiguredLocation();
    // Waits until the work is really held at the authorization, so state 1 cannot end while the
    // two ignored starts are made.
    ASSERT_TRUE(test::pollUntil([&] { return backend_->isAuthorizationWaiting(); }));
    manager_->startSwitchingToAutoconfiguredLocation();
    manager_->startSwitchingBack();
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::SwitchingToLocation);
    // No event can arrive before this release, so it has to come before the wait.
    backend_->releaseAuthorization();
    ASSERT_TRUE(waitForEvents(1));
    // One authorization in all shows that the second start was dropped, not queued behind the
    // first.
    EXPECT_EQ(backend_->calls().count(QStringLiteral("authorize")), 1);

    // In state 2 a second switch is ignored.
    manager_->startSwitchingToAutoconfiguredLocation();
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::OnLocation);

    // In state 3 both are ignored.
    manager_->startSwitchingBack();
    manager_->startSwitchingBack();
    manager_->startSwitchingToAutoconfiguredLocation();
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::SwitchingBack);
    ASSERT_TRUE(waitForEvents(2));
    // Gives an ignored start time to show an effect; without it the exact event list below could
    // be compared too early.
    test::spinFor(100ms);
    EXPECT_EQ(delegate_.events, (QStringList{QStringLiteral("switched"), QStringLiteral("back")}));
    EXPECT_EQ(backend_->calls().count(QStringLiteral("addTemporaryProfile")), 1);
    expectRestored();
}

// Every failure of the switch: its code, the state back at 0, and the computer left as it was.
TEST_F(LocationSwitching, FailuresOfTheSwitchGiveTheirCodesAndLeaveTheInitialProfile) {
    // The arrangement receives the manager as well as the backend, because the case without a
    // setup network changes the manager. The last field tells whether the failure comes before or
    // after the user is asked.
    struct Case {
        const char *name;
        std::function<void(SimulatedLocationBackend &, TVKWiFiConfigurationManager &)> arrange;
        int code;
        bool authorizationAsked;
    };
    // Code 1 covers the failures that are not the user's answer, 2 is a dismissal and 3 a refusal.
    // An authority that could not be asked therefore gives 1, not 3.
    const Case cases[] = {
        {"the user dismissed the prompt",
         [](auto &b, auto &) { b.setAuthorization(LocationAuthorization::Dismissed); }, 2, true},
        {"the authorization was refused",
         [](auto &b, auto &) { b.setAuthorization(LocationAuthorization::NotAuthorized); }, 3, true},
        {"the authority could not be asked",
         [](auto &b, auto &) { b.setAuthorization(LocationAuthorization::Failed); }, 1, true},
        {"the network service does not answer", [](auto &b, auto &) { b.setServiceFailure(true); }, 1, false},
        {"no setup network was named", [](auto &, auto &m) { m.setSetupNetworkName({}); }, 1, false},
        {"the profile cannot be added", [](auto &b, auto &) { b.setAddFailure(true); }, 1, true},
        {"the profile cannot be activated",
         [](auto &b, auto &) { b.setActivationFailure(QStringLiteral("Autocofigured location"), true); }, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old manager is detached before SetUp replaces it. The arrangement must follow SetUp,
        // which makes a new backend and names the setup network again.
        TearDown();
        SetUp();
        c.arrange(*backend_, *manager_);
        manager_->startSwitchingToAutoconfiguredLocation();
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_EQ(delegate_.events, QStringList{QStringLiteral("failed")});
        EXPECT_EQ(delegate_.statesSeen.back(), TVKWiFiConfigurationManager::Idle);
        EXPECT_EQ(delegate_.errors.back().domain, QStringLiteral("TVKWiFiConfigurationManagerError"));
        EXPECT_EQ(delegate_.errors.back().code, c.code);
        EXPECT_TRUE(delegate_.errors.back().userInfo.isEmpty());
        EXPECT_EQ(backend_->calls().contains(QStringLiteral("authorize")), c.authorizationAsked);
        EXPECT_FALSE(manager_->isBusy());
        expectRestored();
    }
}

TEST(LocationSwitchingWithoutWifi, EndsInCode4WithoutAskingForAuthorization) {
    // The empty interface name stands for a computer without Wi-Fi.
    auto backend = std::make_shared<SimulatedLocationBackend>(QString());
    auto manager = TVKWiFiConfigurationManager::make(backend, {0ms});
    test::LocationDelegateRecorder delegate;
    manager->setDelegate(&delegate);
    manager->setSetupNetworkName(SetupNetwork);
    manager->startSwitchingToAutoconfiguredLocation();
    ASSERT_TRUE(test::spinUntil([&] { return !delegate.events.isEmpty(); }));
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors.front().code, 4);
    // The complete call list is compared: the interface lookup ends the attempt, so no prompt is
    // shown and no profile is added.
    EXPECT_EQ(backend->calls(), QStringList{QStringLiteral("wifiInterfaceName")});
    EXPECT_TRUE(backend->profiles().isEmpty());
    manager->setDelegate(nullptr);
}

// A failed switch back is reported with code 1, and still removes the temporary profile and
// restores the initial one as far as it can.
TEST_F(LocationSwitching, AFailedSwitchBackIsReportedAndStillRestoresTheInitialProfile) {
    switchToLocation();
    // Set only after the switch, and keyed by the profile's id, so that just the return to Home
    // fails.
    backend_->setActivationFailure(QStringLiteral("Home"), true);
    manager_->startSwitchingBack();
    ASSERT_TRUE(waitForEvents(2));
    ASSERT_TRUE(delegate_.backErrors.back().has_value());
    EXPECT_EQ(delegate_.backErrors.back()->domain, QStringLiteral("TVKWiFiConfigurationManagerError"));
    EXPECT_EQ(delegate_.backErrors.back()->code, 1);
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::Idle);
    // The temporary profile is gone even though the initial one could not come back.
    ASSERT_EQ(backend_->profiles().size(), 1);
    EXPECT_EQ(backend_->profiles().first().profile.path, home_.path);

    // A later switch starts afresh.
    backend_->setActivationFailure(QStringLiteral("Home"), false);
    backend_->addSavedProfile(QStringLiteral("Other"), "Other", QStringLiteral("auto"), false);
    manager_->startSwitchingToAutoconfiguredLocation();
    // The first two events are still in the record, so the later switch is the third.
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(delegate_.events.last(), QStringLiteral("switched"));
}

TEST_F(LocationSwitching, AComputerWithNoActiveProfileEndsWithNone) {
    // SetUp made Home active, so this test detaches that manager and builds a backend with no
    // profile at all. expectRestored cannot be used here, since it requires Home.
    TearDown();
    backend_ = std::make_shared<SimulatedLocationBackend>();
    manager_ = TVKWiFiConfigurationManager::make(backend_, {0ms});
    manager_->setDelegate(&delegate_);
    manager_->setSetupNetworkName(SetupNetwork);
    switchToLocation();
    manager_->startSwitchingBack();
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_FALSE(delegate_.backErrors.back().has_value());
    EXPECT_TRUE(backend_->profiles().isEmpty());
    EXPECT_FALSE(backend_->active().has_value());
}

// Shutting down in each state ends with state 0, the computer on its initial profile, no
// profile of ours, and no delegate call after it.
TEST_F(LocationSwitching, ShutDownInEachStateRestoresTheComputer) {
    struct Case {
        const char *name;
        std::function<void()> reach;
        int state;
    };
    // The two cases in state 1 differ in what the shutdown meets. In the first nothing releases
    // the authorization, so shutDown has to end that wait itself; in the second nothing is held.
    const Case cases[] = {
        {"idle", [] {}, 0},
        {"waiting for the user's authorization",
         [this] {
             backend_->holdAuthorization();
             manager_->startSwitchingToAutoconfiguredLocation();
             ASSERT_TRUE(test::pollUntil([&] { return backend_->isAuthorizationWaiting(); }));
         },
         1},
        {"switching, past the authorization", [this] { manager_->startSwitchingToAutoconfiguredLocation(); }, 1},
        {"on the temporary location", [this] { switchToLocation(); }, 2},
        {"switching back",
         [this] {
             switchToLocation();
             manager_->startSwitchingBack();
         },
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.reach();
        // A failed assertion inside reach() only leaves the lambda, so the state is checked again
        // before the shutdown.
        ASSERT_EQ(manager_->state(), c.state);
        // Taken after reaching the state: 0 events for idle and both switching cases, 1 once the
        // location was reached.
        const auto eventsBefore = delegate_.events.size();
        // Everything below is checked without spinning, so the restoration must be complete when
        // shutDown returns.
        manager_->shutDown();
        EXPECT_TRUE(manager_->isShutDown());
        EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::Idle);
        EXPECT_FALSE(manager_->isBusy());
        EXPECT_EQ(manager_->delegate(), nullptr);
        expectRestored();
        test::spinFor(100ms);
        EXPECT_EQ(delegate_.events.size(), eventsBefore);
        // Later starts are ignored.
        manager_->startSwitchingToAutoconfiguredLocation();
        EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::Idle);
    }
}

// The processor's cancellation on the temporary location: it detaches, then switches back.
TEST_F(LocationSwitching, SwitchingBackWithoutADelegateStillRestores) {
    switchToLocation();
    manager_->setDelegate(nullptr);
    manager_->startSwitchingBack();
    // With no delegate there is no event to wait for, so the state is the only sign of the end.
    ASSERT_TRUE(test::spinUntil([&] { return manager_->state() == TVKWiFiConfigurationManager::Idle; }));
    EXPECT_EQ(delegate_.events.size(), 1);
    expectRestored();
}

TEST_F(LocationSwitching, ReleasingTheManagerOnTheTemporaryLocationRestores) {
    switchToLocation();
    manager_->setDelegate(nullptr);
    // The queue may still hold the manager for a moment after its last block: the release
    // completes there then.
    manager_.reset();
    ASSERT_TRUE(test::pollUntil([&] {
        const auto active = backend_->active();
        return backend_->profiles().size() == 1 && active && active->path == home_.path;
    }));
    expectRestored();
    // TearDown calls through manager_ without a null check, so the fixture needs a manager again.
    manager_ = TVKWiFiConfigurationManager::make(backend_, {0ms});
}

// Only "auto" counts as DHCP. An empty answer means that there is no active Wi-Fi profile to
// judge, which differs from false.
TEST(LocationVerifier, AnswersWhetherTheActiveWifiProfileUsesDhcp) {
    struct Case {
        const char *name;
        QString interfaceName;
        std::optional<QString> method; // nullopt: no active profile
        std::optional<bool> answer;
    };
    const Case cases[] = {
        {"automatic", QStringLiteral("wlan0"), QStringLiteral("auto"), true},
        {"manual", QStringLiteral("wlan0"), QStringLiteral("manual"), false},
        {"link-local", QStringLiteral("wlan0"), QStringLiteral("link-local"), false},
        {"no active profile", QStringLiteral("wlan0"), std::nullopt, std::nullopt},
        {"no Wi-Fi interface", QString(), QStringLiteral("auto"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_shared<SimulatedLocationBackend>(c.interfaceName);
        // A profile is saved in every case, and the method's presence decides whether it is
        // active. Without a method an inactive "auto" profile exists, and the answer must still be
        // empty, not true.
        backend->addSavedProfile(QStringLiteral("Home"), "HomeNet", c.method.value_or(QStringLiteral("auto")),
                                 c.method.has_value());
        EXPECT_EQ(TVKWiFiConfigurationVerifier::make(backend)->isCurrentWiFiConfigurationMethodIPv4DHCP(), c.answer);
    }
}

// The arguments follow polkit's result: authorized, challenge, details. Authorization wins over a
// dismissed detail, the detail turns a refusal into Dismissed, and a challenge alone remains
// NotAuthorized.
TEST(LocationAuthorizationAnswers, PolkitAnswersMapToOutcomes) {
    const QMap<QString, QString> none;
    EXPECT_EQ(PolkitAuthority::outcomeOf(true, false, none), LocationAuthorization::Authorized);
    EXPECT_EQ(PolkitAuthority::outcomeOf(false, false, none), LocationAuthorization::NotAuthorized);
    EXPECT_EQ(PolkitAuthority::outcomeOf(false, true, none), LocationAuthorization::NotAuthorized);
    EXPECT_EQ(PolkitAuthority::outcomeOf(false, false, {{QStringLiteral("polkit.dismissed"), QStringLiteral("true")}}),
              LocationAuthorization::Dismissed);
    EXPECT_EQ(PolkitAuthority::outcomeOf(true, false, {{QStringLiteral("polkit.dismissed"), QStringLiteral("true")}}),
              LocationAuthorization::Authorized);
}

} // namespace
} // namespace pravon
