// The network-location manager and verifier against the mocked NetworkManager and polkit on the
// isolated network's private system bus. Each test adds a Wi-Fi device of its own, on the user's
// network through a profile with a fixed IPv4 address (the initial profile), with a device's
// setup network in range; every road out must end with that profile active again and no profile
// of ours left on the device.
#include "netconfig/location/TVKWiFiConfigurationManager.h"
#include "netconfig/location/TVKWiFiConfigurationVerifier.h"
#include "platform/netlocation/NetworkManagerLocationBackend.h"
#include "tests/netconfig/location/LocationDelegateRecorder.h"
#include "tests/support/RunLoopWait.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

// Runs the real NetworkManager backend against mock services and steers those mocks over the same
// bus. systemCall is the one route to the mocks' control methods, with nmMock and polkitMock on
// top of it; the manager under test reaches the same services through its own client. The mocks
// keep their settings from one test to the next, so SetUp makes names of its own and sets the
// polkit answers, and TearDown undoes hangs, refusals and activation failures. Most tests drive
// the manager and then read the result back from NetworkManager; the last two call the
// authorization code from a second thread to time a cancel against it.
const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
// The backend asks for this action first and for network control second. The tests rely on that
// order when they refuse, hang or count checks.
const QString ModifySystem = QStringLiteral("org.freedesktop.NetworkManager.settings.modify.system");
const QString NetworkControl = QStringLiteral("org.freedesktop.NetworkManager.network-control");

// Blocks the calling thread for up to 30 seconds without running its event loop, so no delegate
// call is delivered meanwhile. An error reply is recorded as a non-fatal failure, since a fatal
// assertion cannot be used in a function that returns a value; callers therefore check what they
// get.
QVariantList systemCall(const QString &service, const QString &path, const QString &interface, const QString &method,
                        const QVariantList &arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 30000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments();
}

// Gives the first reply argument as text, which for the calls that add something is the path that
// later calls need. It is empty when the reply has no arguments, and SetUp asserts on that where
// it depends on the path.
QString nmMock(const QString &method, const QVariantList &arguments) {
    const QVariantList reply =
        systemCall(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath, MockInterface, method, arguments);
    return reply.isEmpty() ? QString() : reply.first().toString();
}

QVariantList polkitMock(const QString &method, const QVariantList &arguments = {}) {
    return systemCall(PolkitAuthority::Service, PolkitAuthority::AuthorityPath, MockInterface, method, arguments);
}

// The actions the polkit mock was asked about, with the flags of each check.
QList<QPair<QString, uint>> polkitChecks() {
    QList<QPair<QString, uint>> checks;
    const QVariantList reply = polkitMock(QStringLiteral("GetChecks"));
    // A failed call was already reported by systemCall; an empty list then keeps the decoding
    // below from reading nothing.
    if (reply.isEmpty())
        return checks;
    // The reply is an array of structures, which QtDBus hands over undecoded. It has to be read in
    // wire order, action before flags, with each structure closed before the next is opened.
    const QDBusArgument list = reply.first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString action;
        uint flags = 0;
        list.beginStructure();
        list >> action >> flags;
        list.endStructure();
        checks.append({action, flags});
    }
    list.endArray();
    return checks;
}

// Holds one mock device with its initial profile, and a manager bound to that device's interface.
// The recorder is declared before the manager, so it outlives it.
class MockedLocations : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here skips the test's body, but TearDown still runs, which is why it repeats
        // this check and allows for a manager that was never made.
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        static int serial = 0;
        // The process id separates runs that share a bus, and the serial separates tests within
        // one run. The second test of process 512 gets "512_2", and so the interface "wlloc512_2".
        const QString unique = QStringLiteral("%1_%2").arg(::getpid()).arg(++serial);
        interfaceName_ = QStringLiteral("wlloc%1").arg(unique);
        setupNetwork_ = QStringLiteral("QZ-Setup-%1").arg(unique).toUtf8();
        home_ = QStringLiteral("HomeNet-%1").arg(unique);
        const QString &home = home_;
        device_ = nmMock(QStringLiteral("AddWiFiDevice"), {QStringLiteral("pravon_loc_") + unique, interfaceName_, uint(100)});
        ASSERT_FALSE(device_.isEmpty());
        // The path is kept because the active connection made below has to name its access point.
        // The setup network's access point only needs to be in range, so its path is dropped.
        const QString homeAp = nmMock(QStringLiteral("AddAccessPoint"),
                                      {device_, QStringLiteral("pravon_loc_home_") + unique, home,
                                       QStringLiteral("00:11:22:33:44:66"), uint(2), uint(2437), uint(54000),
                                       uchar(70), uint(0x100)});
        nmMock(QStringLiteral("AddAccessPoint"),
               {device_, QStringLiteral("pravon_loc_setup_") + unique, QString::fromUtf8(setupNetwork_),
                QStringLiteral("0A:51:7E:00:00:02"), uint(2), uint(2437), uint(54000), uchar(90), uint(0)});
        initialProfile_ = nmMock(QStringLiteral("AddWiFiConnection"),
                                 {device_, QStringLiteral("pravon_loc_c_") + unique, home, QStringLiteral("wpa-psk")});
        ASSERT_FALSE(initialProfile_.isEmpty());
        NMSettingsMap fixed;
        // The id is set to the home network's name, which is the key that SetActivationFailure
        // uses to make the return to this profile fail.
        fixed[QStringLiteral("connection")] = {{QStringLiteral("id"), home}};
        // A fixed address makes the verifier answer false on the initial profile, so its change to
        // true on the temporary one can be seen.
        fixed[QStringLiteral("ipv4")] = {{QStringLiteral("method"), QStringLiteral("manual")}};
        systemCall(NetworkManagerClient::Service, initialProfile_, NetworkManagerClient::ConnectionInterface,
                   QStringLiteral("Update"), {NetworkManagerClient::settingsArgument(fixed)});
        // Makes the profile the device's active one. This is the state that expectRestored later
        // compares with.
        ASSERT_FALSE(nmMock(QStringLiteral("AddActiveConnection"),
                            {QStringList{device_}, initialProfile_, homeAp, QStringLiteral("pravon_loc_a_") + unique, uint(2)})
                         .isEmpty());
        // Both actions are granted unless a test says otherwise, and the record of checks starts
        // empty so that counts cover this test alone.
        polkitMock(QStringLiteral("SetAllowed"), {QStringList{ModifySystem, NetworkControl}});
        polkitMock(QStringLiteral("SetDismissed"), {QStringList()});
        polkitMock(QStringLiteral("ClearChecks"));
        manager_ = makeManager(interfaceName_);
    }
    void TearDown() override {
        if (manager_)
            manager_->setDelegate(nullptr);
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            return;
        // The temporary profile has the same id in every test, so a failure left switched on would
        // break the switches of later tests.
        nmMock(QStringLiteral("SetActivationFailure"), {TVKWiFiConfigurationManager::LocationName, false});
        if (!home_.isEmpty())
            nmMock(QStringLiteral("SetActivationFailure"), {home_, false});
        // Hanging is turned off before the waiting calls are released, so that no new call can
        // begin to hang in between.
        polkitMock(QStringLiteral("SimulateHangActions"), {QStringList()});
        polkitMock(QStringLiteral("ReleaseHangingCalls"));
        polkitMock(QStringLiteral("SetAllowed"), {QStringList()});
        polkitMock(QStringLiteral("SetDismissed"), {QStringList()});
    }

    // Names the interface explicitly, since the mock may hold devices from other tests as well and
    // the backend must work on this one.
    std::shared_ptr<NetworkManagerLocationBackend> makeBackend(const QString &interfaceName) {
        NetworkManagerLocationBackend::Options options;
        options.interfaceName = interfaceName;
        options.activationTimeout = 30s;
        options.authorizationTimeout = 60s;
        return std::make_shared<NetworkManagerLocationBackend>(NetworkManagerClient(), options);
    }
    // Each manager made here reports to the same recorder, so events from before and after a
    // replacement add up in one list.
    std::shared_ptr<TVKWiFiConfigurationManager> makeManager(const QString &interfaceName) {
        auto manager = TVKWiFiConfigurationManager::make(makeBackend(interfaceName), {0ms});
        manager->setDelegate(&delegate_);
        manager->setSetupNetworkName(setupNetwork_);
        return manager;
    }
    bool waitForEvents(int count) {
        return test::spinUntil([&] { return delegate_.events.size() >= count; });
    }

    // The profile of the device's active connection; "" when none.
    QString activeProfile() const {
        // Reads NetworkManager directly instead of asking the manager, in two steps: from the
        // device to its active connection, and from there to the profile behind it.
        const NetworkManagerClient client;
        const Result<QVariant> active = client.property(NetworkManagerClient::Service, device_,
                                                        NetworkManagerClient::DeviceInterface,
                                                        QStringLiteral("ActiveConnection"));
        const QString path = active ? NetworkManagerClient::objectPath(active.value()) : QString();
        // D-Bus has no null object path, so NetworkManager gives "/" when the device has no active
        // connection.
        if (path.isEmpty() || path == QLatin1String("/"))
            return {};
        const Result<QVariant> connection = client.property(NetworkManagerClient::Service, path,
                                                            NetworkManagerClient::ActiveConnectionInterface,
                                                            QStringLiteral("Connection"));
        // A failed read also gives an empty path, which can never equal the initial profile's
        // path, so expectRestored reports it.
        return connection ? NetworkManagerClient::objectPath(connection.value()) : QString();
    }
    // The profiles bound to the test's interface: only ours can be.
    QStringList ourProfiles() const {
        const NetworkManagerClient client;
        QStringList ours;
        const Result<QVariantList> list = client.call(NetworkManagerClient::Service, NetworkManagerClient::SettingsPath,
                                                      NetworkManagerClient::SettingsInterface,
                                                      QStringLiteral("ListConnections"));
        // Recorded as a failure because the empty list returned below would otherwise look like a
        // device with no profile left on it.
        EXPECT_TRUE(list.ok());
        if (!list)
            return ours;
        for (const QString &path : NetworkManagerClient::objectPaths(list.value().value(0))) {
            const NMSettingsMap settings = client.connectionSettings(path);
            if (settings.value(QStringLiteral("connection")).value(QStringLiteral("interface-name")).toString() ==
                interfaceName_)
                ours.append(path);
        }
        return ours;
    }
    // Both checks are non-fatal, so a wrong active profile and a leftover profile are reported
    // together.
    void expectRestored() const {
        EXPECT_EQ(activeProfile(), initialProfile_);
        EXPECT_EQ(ourProfiles(), QStringList());
    }

    QString interfaceName_;
    // Serves as the home network's name, as the initial profile's id and as the key for its
    // activation failure.
    QString home_;
    QByteArray setupNetwork_;
    QString device_;
    QString initialProfile_;
    test::LocationDelegateRecorder delegate_;
    std::shared_ptr<TVKWiFiConfigurationManager> manager_;
};

TEST_F(MockedLocations, SwitchesOntoAnInMemoryDhcpProfileForTheSetupNetworkAndBack) {
    // Has a backend of its own and is kept for the whole test. Its answers go false, true, false,
    // so it must read the current profile at each question.
    const auto verifier = TVKWiFiConfigurationVerifier::make(makeBackend(interfaceName_));
    EXPECT_EQ(verifier->isCurrentWiFiConfigurationMethodIPv4DHCP(), std::optional<bool>(false));

    manager_->startSwitchingToAutoconfiguredLocation();
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(delegate_.events, QStringList{QStringLiteral("switched")});
    // The comparison covers order and number as well: system modification first, network control
    // second, each asked once.
    EXPECT_EQ(polkitChecks(), (QList<QPair<QString, uint>>{{ModifySystem, 1u}, {NetworkControl, 1u}}))
        << "each action asked for with the user's interaction allowed";

    const QStringList ours = ourProfiles();
    ASSERT_EQ(ours.size(), 1);
    EXPECT_EQ(activeProfile(), ours.first());
    const NetworkManagerClient client;
    const NMSettingsMap settings = client.connectionSettings(ours.first());
    EXPECT_EQ(settings.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString(),
              QStringLiteral("Autocofigured location"));
    // With autoconnect off, NetworkManager does not choose the temporary profile by itself.
    EXPECT_FALSE(settings.value(QStringLiteral("connection")).value(QStringLiteral("autoconnect")).toBool());
    // An SSID is a string of bytes in NetworkManager's settings, so it is compared as a byte array
    // and not as text.
    EXPECT_EQ(settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")).toByteArray(), setupNetwork_);
    EXPECT_EQ(settings.value(QStringLiteral("ipv4")).value(QStringLiteral("method")).toString(), QStringLiteral("auto"));
    EXPECT_EQ(settings.value(QStringLiteral("ipv6")).value(QStringLiteral("method")).toString(), QStringLiteral("auto"));
    // NetworkManager's Unsaved property is true while a profile differs from what is on disk,
    // which includes one that was never written there.
    const Result<QVariant> unsaved = client.property(NetworkManagerClient::Service, ours.first(),
                                                     NetworkManagerClient::ConnectionInterface, QStringLiteral("Unsaved"));
    ASSERT_TRUE(unsaved.ok());
    EXPECT_TRUE(unsaved.value().toBool()) << "the temporary profile lives in memory only";
    EXPECT_EQ(verifier->isCurrentWiFiConfigurationMethodIPv4DHCP(), std::optional<bool>(true));

    manager_->startSwitchingBack();
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate_.events.last(), QStringLiteral("back"));
    EXPECT_FALSE(delegate_.backErrors.back().has_value());
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::Idle);
    expectRestored();
    EXPECT_EQ(verifier->isCurrentWiFiConfigurationMethodIPv4DHCP(), std::optional<bool>(false));
}

// What the user answers at the prompt, and a failed activation, each end the switch with their
// code and leave the computer as it was.
TEST_F(MockedLocations, FailedSwitchesGiveTheirCodesAndLeaveNoProfile) {
    // An action in neither list counts as refused. The number of checks shows how far the request
    // got, since the first action that is not granted ends it.
    struct Case {
        const char *name;
        QStringList allowed;
        QStringList dismissed;
        bool activationFails;
        int code;
        int checks;
    };
    // In "network control dismissed", system modification is granted and network control is then
    // dismissed, which gives code 2 after 2 checks. In "dismissed" the first action already ends
    // the request, so there is 1 check.
    const Case cases[] = {
        {"dismissed", {}, {ModifySystem}, false, 2, 1},
        {"not authorized", {}, {}, false, 3, 1},
        {"network control not authorized", {ModifySystem}, {}, false, 3, 2},
        {"network control dismissed", {ModifySystem}, {NetworkControl}, false, 2, 2},
        {"the temporary profile cannot be activated", {ModifySystem, NetworkControl}, {}, true, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Device and manager are kept from case to case, so each pass also shows that a failed
        // switch can be followed by another start. The recorder is emptied in place, because the
        // manager holds its address.
        delegate_ = test::LocationDelegateRecorder();
        polkitMock(QStringLiteral("SetAllowed"), {c.allowed});
        polkitMock(QStringLiteral("SetDismissed"), {c.dismissed});
        polkitMock(QStringLiteral("ClearChecks"));
        // Written in every case, with false as well, so no case depends on what the one before it
        // left behind.
        nmMock(QStringLiteral("SetActivationFailure"), {TVKWiFiConfigurationManager::LocationName, c.activationFails});
        manager_->startSwitchingToAutoconfiguredLocation();
        ASSERT_TRUE(waitForEvents(1));
        ASSERT_EQ(delegate_.events, QStringList{QStringLiteral("failed")});
        EXPECT_EQ(delegate_.errors.back().domain, TVKWiFiConfigurationManager::ErrorDomain);
        EXPECT_EQ(delegate_.errors.back().code, c.code);
        EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::Idle);
        EXPECT_EQ(polkitChecks().size(), c.checks);
        expectRestored();
    }
}

// The initial profile cannot come back: the switch back says so with code 1, and the temporary
// profile is gone all the same.
TEST_F(MockedLocations, AFailedSwitchBackStillRemovesTheTemporaryProfile) {
    manager_->startSwitchingToAutoconfiguredLocation();
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(delegate_.events, QStringList{QStringLiteral("switched")});
    // Set only once the temporary location is reached, so that the failure meets the return and
    // not the switch.
    nmMock(QStringLiteral("SetActivationFailure"), {home_, true});
    manager_->startSwitchingBack();
    ASSERT_TRUE(waitForEvents(2));
    ASSERT_TRUE(delegate_.backErrors.back().has_value());
    EXPECT_EQ(delegate_.backErrors.back()->domain, TVKWiFiConfigurationManager::ErrorDomain);
    EXPECT_EQ(delegate_.backErrors.back()->code, 1);
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::Idle);
    EXPECT_EQ(ourProfiles(), QStringList());
    // The temporary profile is removed and the initial one refuses to start, so nothing is active.
    // That is why expectRestored is not used here.
    EXPECT_EQ(activeProfile(), QString());
}

TEST_F(MockedLocations, AComputerWithoutThatWifiDeviceEndsInCode4WithoutAPrompt) {
    // The added letter gives an interface name that this fixture did not create. The test's real
    // device stays as it was, which expectRestored checks at the end.
    manager_ = makeManager(interfaceName_ + QStringLiteral("x"));
    manager_->startSwitchingToAutoconfiguredLocation();
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(delegate_.errors.size(), 1u);
    EXPECT_EQ(delegate_.errors.front().code, 4);
    // The device is looked for before any authorization, so polkit must not have been asked.
    EXPECT_TRUE(polkitChecks().isEmpty());
    expectRestored();
}

// Quitting while the administrator prompt is open cancels it; quitting on the temporary location
// moves the computer back.
TEST_F(MockedLocations, ShutDownCancelsAnOpenPromptOrMovesBack) {
    // This is the first action asked for, so the switch stops at its prompt.
    polkitMock(QStringLiteral("SimulateHangActions"), {QStringList{ModifySystem}});
    manager_->startSwitchingToAutoconfiguredLocation();
    // The shutdown has to meet a check that polkit already holds; without this wait it could come
    // before the request was sent.
    ASSERT_TRUE(test::pollUntil([&] {
        const QVariantList hanging = polkitMock(QStringLiteral("HaveHangingCalls"));
        return !hanging.isEmpty() && hanging.first().toBool();
    }));
    manager_->shutDown();
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::Idle);
    EXPECT_FALSE(polkitMock(QStringLiteral("HaveHangingCalls")).value(0).toBool()) << "the check was cancelled";
    expectRestored();

    // Hanging has to be off before the second switch, or that one would stop at the prompt too.
    polkitMock(QStringLiteral("SimulateHangActions"), {QStringList()});
    // A manager that was shut down ignores later starts, so the second half needs a new one.
    manager_ = makeManager(interfaceName_);
    manager_->startSwitchingToAutoconfiguredLocation();
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(manager_->state(), TVKWiFiConfigurationManager::OnLocation);
    ASSERT_EQ(ourProfiles().size(), 1);
    manager_->shutDown();
    EXPECT_EQ(manager_->state(), TVKWiFiConfigurationManager::Idle);
    expectRestored();
    test::spinFor(100ms);
    // The only event is the second manager's arrival on the location. Neither shutdown called the
    // delegate, although the recorder was attached to both managers.
    EXPECT_EQ(delegate_.events, QStringList{QStringLiteral("switched")});
}

// A cancel is never lost, whenever it comes while a check is on its way to polkit (while the
// request is being built, sent or waited on): every check ends as dismissed at once. polkit never
// answers for the action here, so a check whose cancel was lost waits for its time limit.
TEST_F(MockedLocations, ACancelRacingTheCheckIsNeverLost) {
    polkitMock(QStringLiteral("SimulateHangActions"), {QStringList{ModifySystem}});
    constexpr std::chrono::seconds TimeLimit{10};
    const PolkitAuthority authority([] { return QDBusConnection::systemBus(); },
                                    [] { return QDBusConnection::systemBus(); }, TimeLimit);
    // The fixed seed gives the same series of delays in each run. How the threads interleave still
    // varies, which is what the 300 rounds are for.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        // Each round has an id of its own, so a cancel remembered from one round cannot end the
        // check of the next.
        const QString id = QStringLiteral("race-%1").arg(round);
        std::atomic<bool> started = false;
        // Starts as the opposite of the expected result, so a value that was never written would
        // fail the test. The two plain variables are read only after join, which makes the
        // thread's writes visible here.
        LocationAuthorization outcome = LocationAuthorization::Authorized;
        std::chrono::steady_clock::duration took{};
        std::thread check([&] {
            started = true;
            const auto begun = std::chrono::steady_clock::now();
            outcome = authority.check(ModifySystem, id);
            took = std::chrono::steady_clock::now() - begun;
        });
        // The delay counts from the moment the thread is running; otherwise the time to start it
        // could use up the whole delay.
        while (!started)
            std::this_thread::yield();
        // Up to 0.4 ms later: mostly while the request is being built and sent.
        const auto cancelAt = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 400);
        // Yields in a loop instead of sleeping, since a sleep can overrun by more than the few
        // hundred microseconds being aimed at.
        while (std::chrono::steady_clock::now() < cancelAt)
            std::this_thread::yield();
        authority.cancel(id);
        check.join();
        // Lets the mock drop the call of this round, so that held calls do not pile up over the
        // rounds.
        polkitMock(QStringLiteral("ReleaseHangingCalls"));
        // A lost cancel shows as a wait of about 10 seconds, so the limit of 5 separates it
        // clearly from a check that ended at once.
        ASSERT_LT(took, TimeLimit / 2) << "round " << round << ": the cancel was lost, the check waited";
        ASSERT_EQ(outcome, LocationAuthorization::Dismissed) << "round " << round;
    }
}

// A request of two actions cancelled while polkit grants the first: the check of the second ends
// at once as dismissed (polkit answers the first after a delay and never answers the second).
TEST_F(MockedLocations, ACancelWhileTheFirstActionIsGrantedEndsTheSecondCheck) {
    NetworkManagerLocationBackend::Options options;
    options.interfaceName = interfaceName_;
    options.authorizationTimeout = 20s;
    // The whole test rests on these default actions and their order: the first is delayed and
    // granted, the second is never answered.
    ASSERT_EQ(options.actions, (QStringList{ModifySystem, NetworkControl}));
    NetworkManagerLocationBackend backend(NetworkManagerClient(), options);
    // Half a second leaves room for the cancel, sent about 100 ms after the thread starts, to
    // arrive while the first action is still unanswered.
    polkitMock(QStringLiteral("SetDelay"), {0.5});
    polkitMock(QStringLiteral("SimulateHangActions"), {QStringList{NetworkControl}});
    LocationAuthorization outcome = LocationAuthorization::Authorized;
    std::chrono::steady_clock::duration took{};
    std::atomic<bool> started = false;
    // The authorization blocks its caller until both actions are settled or one ends it, so it
    // needs a thread of its own while this one cancels.
    std::thread authorize([&] {
        started = true;
        const auto begun = std::chrono::steady_clock::now();
        outcome = backend.authorize(QStringLiteral("two-actions"));
        took = std::chrono::steady_clock::now() - begun;
    });
    while (!started)
        std::this_thread::yield();
    // Within the first action's answer (half a second away).
    std::this_thread::sleep_for(100ms);
    backend.cancelAuthorization(QStringLiteral("two-actions"));
    authorize.join();
    // TearDown does not reset the delay, so it is cleared here, and before the checks so that it
    // happens whatever they find.
    polkitMock(QStringLiteral("SetDelay"), {0.0});
    EXPECT_EQ(outcome, LocationAuthorization::Dismissed);
    // The expected time is a little over the first action's half second. A second check that
    // missed the cancel would run to the 20 second limit, well past the 10 allowed here.
    EXPECT_LT(took, options.authorizationTimeout / 2) << "the second check waited for polkit";
}

} // namespace
} // namespace pravon
