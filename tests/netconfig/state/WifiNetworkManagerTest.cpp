// The Wi-Fi browser and the network info manager against the mocked NetworkManager and
// wpa_supplicant on the isolated network's private system bus: the access points with strength,
// security and the maker's setup information, joins with a given, cached, stored and no pass
// phrase, leaving, power changes, the three-try scan by name, and the store's Wi-Fi keys with
// their change notification. Each test adds a Wi-Fi device of its own.
#include "netconfig/state/TVKNetworkInfoManager.h"
#include "netconfig/state/TVKWirelessNetworkBrowser.h"
#include "netconfig/wifi/TVKInformationElementsParser.h"
#include "platform/wifi/NetworkManagerErrors.h"
#include "platform/wifi/NetworkManagerWifiBackend.h"
#include "tests/support/RunLoopWait.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

QVariantList busCall(const QString &service, const QString &path, const QString &interface, const QString &method,
                     const QVariantList &arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 30000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments();
}

QString mockCall(const QString &service, const QString &path, const QString &method, const QVariantList &arguments) {
    const QVariantList reply = busCall(service, path, MockInterface, method, arguments);
    return reply.isEmpty() ? QString() : reply.first().toString();
}

QString nm(const QString &method, const QVariantList &arguments) {
    return mockCall(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath, method, arguments);
}

// How many calls of the named methods the mocked object at `path` received since its last ClearCalls.
int callCount(const QString &path, const QStringList &methods) {
    const QVariantList calls = busCall(NetworkManagerClient::Service, path, MockInterface, QStringLiteral("GetCalls"), {});
    int count = 0;
    const QDBusArgument list = calls.value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        quint64 time = 0;
        QString method;
        QVariantList arguments;
        list.beginStructure();
        list >> time >> method >> arguments;
        list.endStructure();
        count += methods.contains(method);
    }
    list.endArray();
    return count;
}

// The maker's vendor element with the model name and serial number of a device in setup mode.
QByteArray setupElements() {
    const auto tlv = [](quint8 type, const QByteArray &value) {
        return QByteArray(1, char(type)) + QByteArray(1, char(value.size())) + value;
    };
    return tlv(0, "QZ-Setup") +
           tlv(221, QByteArray::fromHex("0A517E") + tlv(3, "Model 400") + tlv(5, "CN12345678"));
}

// A Wi-Fi device of the test's own with a device in setup mode (open, 2.4 GHz) and a home
// network (WPA2 personal, 5 GHz) in range, both also known to wpa_supplicant.
class MockedWifi : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        static int serial = 0;
        unique_ = QStringLiteral("%1_%2").arg(::getpid()).arg(++serial);
        interfaceName_ = QStringLiteral("wlp%1").arg(unique_);
        homeName_ = QStringLiteral("HomeNet-%1").arg(unique_);
        device_ = nm(QStringLiteral("AddWiFiDevice"), {QStringLiteral("pravon_wlan_") + unique_, interfaceName_, uint(30)});
        ASSERT_FALSE(device_.isEmpty());
        setupAp_ = nm(QStringLiteral("AddAccessPoint"),
                      {device_, QStringLiteral("pravon_setup_") + unique_, QStringLiteral("QZ-Setup-4711"),
                       QStringLiteral("0A:51:7E:00:00:01"), uint(2), uint(2437), uint(54000), uchar(90), uint(0)});
        homeAp_ = nm(QStringLiteral("AddAccessPoint"),
                     {device_, QStringLiteral("pravon_home_") + unique_, homeName_,
                      QStringLiteral("00:11:22:33:44:02"), uint(2), uint(5180), uint(54000), uchar(60), uint(0x100)});
        const QString supplicant = mockCall(NetworkManagerClient::SupplicantService, NetworkManagerClient::SupplicantPath,
                                            QStringLiteral("AddInterface"), {interfaceName_});
        mockCall(NetworkManagerClient::SupplicantService, NetworkManagerClient::SupplicantPath, QStringLiteral("AddBSS"),
                 {supplicant, QStringLiteral("setup"), QStringLiteral("0A:51:7E:00:00:01"), QStringLiteral("QZ-Setup-4711"),
                  QVariant::fromValue(quint16(2437)), QVariant::fromValue(qint16(-40)), false, QStringList(),
                  QStringList(), setupElements()});
        mockCall(NetworkManagerClient::SupplicantService, NetworkManagerClient::SupplicantPath, QStringLiteral("AddBSS"),
                 {supplicant, QStringLiteral("home"), QStringLiteral("00:11:22:33:44:02"), homeName_,
                  QVariant::fromValue(quint16(5180)), QVariant::fromValue(qint16(-67)), true, QStringList(),
                  QStringList({QStringLiteral("wpa-psk")}), QByteArray()});

        NetworkManagerWifiBackend::Options options;
        options.interfaceName = interfaceName_;
        options.scanTimeout = 5s;
        backend_ = std::make_shared<NetworkManagerWifiBackend>(NetworkManagerClient(), options);
        browser_ = TVKWirelessNetworkBrowser::make(backend_, {});
    }
    void TearDown() override {
        if (browser_) {
            leave();
            browser_->shutDown(true);
        }
        if (!device_.isEmpty())
            setWirelessEnabled(true);
    }

    void setWirelessEnabled(bool on) {
        nm(QStringLiteral("SetProperty"), {NetworkManagerClient::ManagerPath, NetworkManagerClient::ManagerInterface,
                                           QStringLiteral("WirelessEnabled"), QVariant::fromValue(QDBusVariant(on))});
    }
    std::optional<Error> join(const QString &name, const std::optional<QString> &password) {
        bool done = false;
        std::optional<Error> result;
        browser_->requestAssociationToNetworkWithName(name, password, [&](const std::optional<Error> &error) {
            result = error;
            done = true;
        });
        EXPECT_TRUE(test::spinUntil([&] { return done; }, 60s));
        return result;
    }
    void leave() {
        bool done = false;
        browser_->requestDisassociationWithCompletion([&] { done = true; });
        EXPECT_TRUE(test::spinUntil([&] { return done; }, 60s));
    }
    // The saved profile of a network name and one of its settings.
    QVariantMap savedSetting(const QString &ssid, const QString &setting) const {
        NetworkManagerClient client;
        const QString saved = client.savedConnectionForSsid(ssid.toUtf8());
        return saved.isEmpty() ? QVariantMap() : client.connectionSettings(saved).value(setting);
    }

    QString unique_, interfaceName_, homeName_, device_, setupAp_, homeAp_;
    std::shared_ptr<NetworkManagerWifiBackend> backend_;
    std::shared_ptr<TVKWirelessNetworkBrowser> browser_;
};

TEST_F(MockedWifi, TheBrowserListsJoinsAndLeavesNetworksAndReportsPower) {
    class PowerDelegate : public TVKWirelessNetworkBrowserDelegate {
    public:
        int powerChanges = 0;
        void wirelessNetworkBrowserPowerDidChange(TVKWirelessNetworkBrowser &) override { ++powerChanges; }
    } delegate;
    browser_->setDelegate(&delegate);
    browser_->setScanningNetworks(true);
    browser_->startMonitoringInterfaceState();
    ASSERT_TRUE(test::pollUntil([&] { return browser_->availableNetworks().get().has_value(); }, 60s));

    const TVKWirelessNetworkBrowser::Networks networks = *browser_->availableNetworks().get();
    TVKWirelessNetworkPtr setup, home;
    for (const TVKWirelessNetworkPtr &network : networks) {
        if (network->name() == QLatin1String("QZ-Setup-4711"))
            setup = network;
        if (network->name() == homeName_)
            home = network;
    }
    ASSERT_TRUE(setup && home) << "both access points are listed";
    EXPECT_DOUBLE_EQ(setup->signalStrength(), TVKWirelessNetwork::signalStrengthForRSSI(-40)) << "wpa_supplicant's dBm";
    EXPECT_EQ(setup->channelBand(), 1);
    EXPECT_EQ(home->channelBand(), -1);
    EXPECT_FALSE(setup->isEncrypted());
    EXPECT_TRUE(home->isEncrypted());
    EXPECT_TRUE(home->securityModes().contains(TVKWirelessNetwork::SecurityWPA2Personal));
    const auto elements = TVKInformationElementsParser::parsedInformationElementsFromData(setup->informationElements());
    EXPECT_EQ(elements->deviceModelName(), QStringLiteral("Model 400"));
    EXPECT_EQ(elements->deviceSerialNumber(), QStringLiteral("CN12345678"));

    // Join the home network with its pass phrase, then leave it.
    EXPECT_FALSE(join(homeName_, QStringLiteral("home-secret")));
    ASSERT_TRUE(test::spinUntil([&] { return browser_->associatedNetworkName().get() == std::optional(homeName_); }));
    leave();
    ASSERT_TRUE(test::spinUntil([&] { return !browser_->associatedNetworkName().get().has_value(); }));

    // Power: switched off through the browser, and on again elsewhere, which the loop notices.
    bool powered = false;
    browser_->requestChangePowerState(false, [&](const std::optional<Error> &error) {
        EXPECT_FALSE(error);
        powered = true;
    });
    ASSERT_TRUE(test::spinUntil([&] { return powered; }, 60s));
    EXPECT_EQ(browser_->powerState().get(), std::optional<bool>(false));
    const int changes = delegate.powerChanges;
    setWirelessEnabled(true);
    ASSERT_TRUE(test::pollUntil([&] { return browser_->powerState().get() == std::optional<bool>(true); }, 60s));
    ASSERT_TRUE(test::spinUntil([&] { return delegate.powerChanges > changes; }));
    browser_->stopMonitoringInterfaceState();
    browser_->setDelegate(nullptr);
}

TEST_F(MockedWifi, JoiningWithCachedStoredAndNoPassPhrase) {
    // No pass phrase for an open network.
    EXPECT_FALSE(join(QStringLiteral("QZ-Setup-4711"), std::nullopt));
    leave();

    // A pass phrase stored with NetworkManager's profile of the network.
    const NMSettingsMap profile{
        {QStringLiteral("connection"),
         {{QStringLiteral("id"), homeName_}, {QStringLiteral("type"), QStringLiteral("802-11-wireless")}}},
        {QStringLiteral("802-11-wireless"), {{QStringLiteral("ssid"), homeName_.toUtf8()}}},
        {QStringLiteral("802-11-wireless-security"), {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")}}}};
    const QString saved = NetworkManagerClient::objectPath(
        busCall(NetworkManagerClient::Service, NetworkManagerClient::SettingsPath, NetworkManagerClient::SettingsInterface,
                QStringLiteral("AddConnection"), {NetworkManagerClient::settingsArgument(profile)})
            .value(0));
    ASSERT_FALSE(saved.isEmpty());
    // NetworkManager answers the secrets of a profile in their setting.
    mockCall(NetworkManagerClient::Service, saved, QStringLiteral("AddMethod"),
             {NetworkManagerClient::ConnectionInterface, QStringLiteral("GetSecrets"), QStringLiteral("s"),
              QStringLiteral("a{sa{sv}}"),
              QStringLiteral("ret = {'802-11-wireless-security': {'psk': 'stored-secret'}}")});

    std::optional<QString> stored;
    bool answered = false;
    bool started = false;
    browser_->requestKeychainPasswordForNetwork(
        std::make_shared<const TVKWirelessNetwork>(homeName_, QString(), 0.5, QSet<QString>(), 1, std::nullopt),
        [&] { started = true; },
        [&](const std::optional<QString> &password) {
            stored = password;
            answered = true;
        });
    ASSERT_TRUE(test::spinUntil([&] { return answered; }, 60s));
    EXPECT_TRUE(started) << "a look-up that is not cached announces itself";
    EXPECT_EQ(stored, QStringLiteral("stored-secret"));

    // The cached pass phrase (found stored) is used for a join without one.
    EXPECT_FALSE(join(homeName_, std::nullopt));
    EXPECT_EQ(savedSetting(homeName_, QStringLiteral("802-11-wireless-security")).value(QStringLiteral("psk")),
              QStringLiteral("stored-secret"));
    leave();

    // A pass phrase given once is cached and used again.
    EXPECT_FALSE(join(homeName_, QStringLiteral("given-secret")));
    leave();
    EXPECT_FALSE(join(homeName_, std::nullopt));
    EXPECT_EQ(savedSetting(homeName_, QStringLiteral("802-11-wireless-security")).value(QStringLiteral("psk")),
              QStringLiteral("given-secret"));
}

// A join that has to make a profile keeps it for the user's networks; for a network joined only
// for a moment the profile lives in memory until the computer leaves the network, or not at all
// when the join fails.
TEST_F(MockedWifi, TheProfileAJoinMakesLivesAsAsked) {
    WifiAccessPoint once;
    once.ssid = QStringLiteral("QZ-Setup-Once-%1").arg(unique_).toUtf8();
    once.bssid = QStringLiteral("0A:51:7E:00:00:0E");
    ASSERT_FALSE(nm(QStringLiteral("AddAccessPoint"),
                    {device_, QStringLiteral("pravon_once_") + unique_, QString::fromUtf8(once.ssid), once.bssid,
                     uint(2), uint(2462), uint(54000), uchar(80), uint(0)})
                     .isEmpty());
    const NetworkManagerClient client;
    const auto unsaved = [&](const QString &profile) {
        return client.property(NetworkManagerClient::Service, profile, NetworkManagerClient::ConnectionInterface,
                               QStringLiteral("Unsaved"));
    };
    const struct {
        WifiProfileLifetime lifetime;
        bool activationFails;
        bool kept;
    } cases[] = {
        {WifiProfileLifetime::Saved, false, true},
        {WifiProfileLifetime::UntilDisconnected, false, false},
        {WifiProfileLifetime::UntilDisconnected, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "kept " << c.kept << ", activation fails " << c.activationFails);
        ASSERT_TRUE(client.savedConnectionForSsid(once.ssid).isEmpty());
        nm(QStringLiteral("SetActivationFailure"), {QString::fromUtf8(once.ssid), c.activationFails});
        const Status joined = backend_->associate(once, std::nullopt, c.lifetime);
        nm(QStringLiteral("SetActivationFailure"), {QString::fromUtf8(once.ssid), false});
        const QString profile = client.savedConnectionForSsid(once.ssid);
        if (c.activationFails) {
            EXPECT_FALSE(joined);
            EXPECT_TRUE(profile.isEmpty()) << "a failed join leaves no profile";
            continue;
        }
        ASSERT_TRUE(joined) << joined.error().toString().toStdString();
        ASSERT_FALSE(profile.isEmpty());
        ASSERT_TRUE(unsaved(profile));
        EXPECT_EQ(unsaved(profile).value().toBool(), !c.kept);
        backend_->disassociate();
        EXPECT_EQ(client.savedConnectionForSsid(once.ssid), c.kept ? profile : QString());
        if (c.kept)
            busCall(NetworkManagerClient::Service, profile, NetworkManagerClient::ConnectionInterface,
                    QStringLiteral("Delete"), {});
    }
}

// A join with a pass phrase changes only the key of the user's saved profile (its other security
// keys stay), and a join that fails puts the profile back as it was, its own pass phrase included.
// When the profile's own key cannot be read, the join fails without touching the profile.
TEST_F(MockedWifi, AJoinChangesOnlyTheKeyOfTheSavedProfileAndRestoresItWhenItFails) {
    const NMSettingsMap profile{
        {QStringLiteral("connection"),
         {{QStringLiteral("id"), homeName_}, {QStringLiteral("type"), QStringLiteral("802-11-wireless")}}},
        {QStringLiteral("802-11-wireless"), {{QStringLiteral("ssid"), homeName_.toUtf8()}}},
        {QStringLiteral("802-11-wireless-security"),
         {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
          {QStringLiteral("psk-flags"), uint(0)},
          {QStringLiteral("auth-alg"), QStringLiteral("open")},
          {QStringLiteral("psk"), QStringLiteral("users-own")}}}};
    const QString saved = NetworkManagerClient::objectPath(
        busCall(NetworkManagerClient::Service, NetworkManagerClient::SettingsPath, NetworkManagerClient::SettingsInterface,
                QStringLiteral("AddConnection"), {NetworkManagerClient::settingsArgument(profile)})
            .value(0));
    ASSERT_FALSE(saved.isEmpty());
    WifiAccessPoint home;
    home.ssid = homeName_.toUtf8();
    home.bssid = QStringLiteral("00:11:22:33:44:02");
    home.rsnKeyManagement = {QStringLiteral("wpa-psk")};
    const auto security = [&] { return savedSetting(homeName_, QStringLiteral("802-11-wireless-security")); };

    const QVariantMap before = security();
    ASSERT_EQ(before.value(QStringLiteral("psk")).toString(), QStringLiteral("users-own"));
    nm(QStringLiteral("SetSecretsFailure"), {homeName_, true});
    const Status unread = backend_->associate(home, QStringLiteral("typed-unread"), WifiProfileLifetime::Saved);
    nm(QStringLiteral("SetSecretsFailure"), {homeName_, false});
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().code, int(WifiErrorKind::Failed));
    EXPECT_EQ(security(), before) << "the saved profile changed although its own key could not be read";

    mockCall(NetworkManagerClient::Service, saved, QStringLiteral("AddMethod"),
             {NetworkManagerClient::ConnectionInterface, QStringLiteral("GetSecrets"), QStringLiteral("s"),
              QStringLiteral("a{sa{sv}}"),
              QStringLiteral("ret = {'802-11-wireless-security': {'psk': self.settings['802-11-wireless-security']"
                             ".get('psk', '')}}")});

    nm(QStringLiteral("SetActivationFailureReason"), {homeName_, uint(9)});
    const Status failed = backend_->associate(home, QStringLiteral("typed-wrong"), WifiProfileLifetime::Saved);
    nm(QStringLiteral("SetActivationFailureReason"), {homeName_, uint(0)});
    ASSERT_FALSE(failed);
    EXPECT_EQ(security().value(QStringLiteral("psk")).toString(), QStringLiteral("users-own"))
        << "the typed pass phrase stayed in the user's profile";
    EXPECT_EQ(security().value(QStringLiteral("auth-alg")).toString(), QStringLiteral("open"));

    ASSERT_TRUE(backend_->associate(home, QStringLiteral("typed-right"), WifiProfileLifetime::Saved));
    EXPECT_EQ(security().value(QStringLiteral("psk")).toString(), QStringLiteral("typed-right"));
    EXPECT_TRUE(security().contains(QStringLiteral("psk-flags"))) << "the join dropped the profile's own keys";
    EXPECT_EQ(security().value(QStringLiteral("auth-alg")).toString(), QStringLiteral("open"));
    backend_->disassociate();
    busCall(NetworkManagerClient::Service, saved, NetworkManagerClient::ConnectionInterface, QStringLiteral("Delete"), {});
}

// NetworkManager gives the reason an activation failed only with its active connection's
// StateChanged signal: a time-out comes back as the code the browser tries again (three
// attempts), a refused pass phrase (no secrets, login failed) as its own code after one, another
// reason as a plain failure after one. A Wi-Fi activation whose pass phrase the network refused
// ends as DEVICE_DISCONNECTED, the device failing with NO_SECRETS or SUPPLICANT_DISCONNECT: that
// is a refused pass phrase too.
TEST_F(MockedWifi, AFailedJoinTakesItsCodeFromTheSignalledReason) {
    const struct {
        unsigned reason;
        unsigned deviceReason; // the device fails with it (0: the active connection's reason alone)
        int code;
        int attempts;
    } cases[] = {
        {6, 0, TVKWirelessInterface::ErrorTimedOut, 3},           // CONNECT_TIMEOUT
        {7, 0, TVKWirelessInterface::ErrorTimedOut, 3},           // SERVICE_START_TIMEOUT
        {9, 0, TVKWirelessInterface::ErrorPassPhraseRefused, 1},  // NO_SECRETS: the pass phrase was refused
        {10, 0, TVKWirelessInterface::ErrorPassPhraseRefused, 1}, // LOGIN_FAILED
        {5, 0, TVKWirelessInterface::ErrorFailed, 1},             // IP_CONFIG_INVALID
        {3, 7, TVKWirelessInterface::ErrorPassPhraseRefused, 1},  // device: NO_SECRETS
        {3, 8, TVKWirelessInterface::ErrorPassPhraseRefused, 1},  // device: SUPPLICANT_DISCONNECT
        {3, 53, TVKWirelessInterface::ErrorFailed, 1},            // device: SSID_NOT_FOUND
    };
    const QStringList activations{QStringLiteral("ActivateConnection"), QStringLiteral("AddAndActivateConnection"),
                                  QStringLiteral("AddAndActivateConnection2")};
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const auto &c = cases[row];
        SCOPED_TRACE(testing::Message() << "reason " << c.reason << ", device reason " << c.deviceReason);
        const QString name = QStringLiteral("QZ-Reason%1-%2").arg(row).arg(unique_);
        ASSERT_FALSE(nm(QStringLiteral("AddAccessPoint"),
                        {device_, QStringLiteral("pravon_reason%1_").arg(row) + unique_, name,
                         QStringLiteral("0A:51:7E:00:01:%1").arg(row, 2, 10, QLatin1Char('0')), uint(2),
                         uint(2412), uint(54000), uchar(70), uint(0)})
                         .isEmpty());
        // The user's saved profile of the network, which the join activates.
        const NMSettingsMap profile{
            {QStringLiteral("connection"),
             {{QStringLiteral("id"), name}, {QStringLiteral("type"), QStringLiteral("802-11-wireless")}}},
            {QStringLiteral("802-11-wireless"), {{QStringLiteral("ssid"), name.toUtf8()}}}};
        const QString saved = NetworkManagerClient::objectPath(
            busCall(NetworkManagerClient::Service, NetworkManagerClient::SettingsPath,
                    NetworkManagerClient::SettingsInterface, QStringLiteral("AddConnection"),
                    {NetworkManagerClient::settingsArgument(profile)})
                .value(0));
        ASSERT_FALSE(saved.isEmpty());
        // With a device reason, the mock ends the activation as DEVICE_DISCONNECTED (3).
        const QString failure = c.deviceReason ? QStringLiteral("SetActivationDeviceFailureReason")
                                               : QStringLiteral("SetActivationFailureReason");
        nm(failure, {name, uint(c.deviceReason ? c.deviceReason : c.reason)});
        busCall(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath, MockInterface,
                QStringLiteral("ClearCalls"), {});
        const std::optional<Error> error = join(name, std::nullopt);
        nm(failure, {name, uint(0)});
        ASSERT_TRUE(error) << "the join failed";
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(callCount(NetworkManagerClient::ManagerPath, activations), c.attempts);
        busCall(NetworkManagerClient::Service, saved, NetworkManagerClient::ConnectionInterface,
                QStringLiteral("Delete"), {});
    }
}

TEST_F(MockedWifi, AScanForAMissingNameAsksThreeTimes) {
    busCall(NetworkManagerClient::Service, device_, MockInterface, QStringLiteral("ClearCalls"), {});
    std::optional<std::optional<TVKWirelessNetworkBrowser::Networks>> answer;
    browser_->requestScanForNetworkWithName(QStringLiteral("Missing-") + unique_,
                                            [&](const auto &networks) { answer = networks; });
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }, 60s));
    ASSERT_TRUE(answer->has_value());
    EXPECT_TRUE((*answer)->isEmpty());

    const int scans = callCount(device_, {QStringLiteral("RequestScan")});
    EXPECT_EQ(scans, 3);

    // A join by a name that is not in range finds no network.
    const std::optional<Error> error = join(QStringLiteral("Missing-") + unique_, std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, TVKWirelessInterface::ErrorNoNetwork);
}

TEST_F(MockedWifi, TheInfoManagerSeesTheJoinedNetworkAndItsChanges) {
    const std::shared_ptr<TVKNetworkInfoManager> manager = TVKNetworkInfoManager::nativeManager();
    int notifications = 0;
    manager->startMonitoringConfigurationChangesWithNotificationBlock([&] { ++notifications; });
    EXPECT_FALSE(manager->isConnectedToWirelessNetwork(homeName_));

    EXPECT_FALSE(join(homeName_, QStringLiteral("home-secret")));
    ASSERT_TRUE(test::pollUntil([&] { return notifications > 0; }, 60s));
    EXPECT_TRUE(manager->isConnectedToWirelessNetwork(homeName_.toLower()));
    EXPECT_TRUE(manager->nonQZSetupNetworkNames().contains(homeName_));
    bool listed = false;
    for (const TVKWiFiInterface &interface : manager->interfaces())
        listed = listed || (interface.name() == interfaceName_ && interface.SSID() == homeName_ && interface.state() == 1);
    EXPECT_TRUE(listed);

    const int seen = notifications;
    leave();
    ASSERT_TRUE(test::pollUntil([&] { return notifications > seen; }, 60s));
    EXPECT_FALSE(manager->isConnectedToWirelessNetwork(homeName_));
    manager->stopMonitoringConfigurationChanges();
}

// The watch of the info manager reads for NetworkManager's signals without blocking the main
// thread: while NetworkManager is stalled inside a call (the mock answers one at a time; the
// stall stays below the watch's call time-out), the main loop goes on turning.
TEST_F(MockedWifi, NetworkManagerSignalsNeverBlockTheMainThread) {
    const std::shared_ptr<TVKNetworkInfoManager> manager = TVKNetworkInfoManager::nativeManager();
    manager->startMonitoringConfigurationChangesWithNotificationBlock([] {});
    const QString testInterface = QStringLiteral("org.pravon.Test");
    mockCall(NetworkManagerClient::Service, device_, QStringLiteral("AddMethod"),
             {testInterface, QStringLiteral("Stall"), QString(), QString(), QStringLiteral("__import__('time').sleep(2.5)")});

    // A change signal, then the stall.
    nm(QStringLiteral("SetProperty"), {setupAp_, NetworkManagerClient::AccessPointInterface, QStringLiteral("Strength"),
                                       QVariant::fromValue(QDBusVariant(QVariant::fromValue(uchar(20))))});
    QDBusPendingCallWatcher stall(QDBusConnection::systemBus().asyncCall(
        QDBusMessage::createMethodCall(NetworkManagerClient::Service, device_, testInterface, QStringLiteral("Stall")),
        60000));
    bool stalled = true;
    QObject::connect(&stall, &QDBusPendingCallWatcher::finished, [&] { stalled = false; });
    int turnsWhileStalled = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { turnsWhileStalled += stalled; });
    ticker.start(50);
    ASSERT_TRUE(test::spinUntil([&] { return !stalled; }, 60s));
    EXPECT_GE(turnsWhileStalled, 5) << "the main thread waited for NetworkManager";
    manager->stopMonitoringConfigurationChanges();
}

TEST(NetworkManagerErrors, CallErrorsMapToTheWifiErrorCodes) {
    struct Case {
        const char *errorName;
        int code;
    };
    const Case cases[] = {
        {"org.freedesktop.NetworkManager.PermissionDenied", TVKWirelessInterface::ErrorNotPermitted},
        {"org.freedesktop.NetworkManager.Device.NotAllowed", TVKWirelessInterface::ErrorNotPermitted},
        {"org.freedesktop.DBus.Error.AccessDenied", TVKWirelessInterface::ErrorNotPermitted},
        {"org.freedesktop.DBus.Error.NoReply", TVKWirelessInterface::ErrorTimedOut},
        {"org.freedesktop.DBus.Error.Timeout", TVKWirelessInterface::ErrorTimedOut},
        {"org.freedesktop.NetworkManager.Device.InvalidConnection", TVKWirelessInterface::ErrorFailed},
        {"org.freedesktop.DBus.Error.ServiceUnknown", TVKWirelessInterface::ErrorFailed},
    };
    for (const Case &c : cases) {
        const Error backend = NetworkManagerErrors::error(
            NetworkManagerErrors::kindOfErrorName(QString::fromLatin1(c.errorName)), QString::fromLatin1(c.errorName), {});
        const Error mapped = TVKWirelessInterface::errorWithBackendError(backend);
        EXPECT_EQ(mapped.domain, QStringLiteral("com.qz.tarvik.wireless.network")) << c.errorName;
        EXPECT_EQ(mapped.code, c.code) << c.errorName;
        ASSERT_TRUE(mapped.underlyingError()) << c.errorName;
        EXPECT_EQ(mapped.underlyingError()->userInfo.value(WifiServiceErrorNameKey).toString(),
                  QString::fromLatin1(c.errorName));
    }
    // NMActiveConnectionStateReason as NetworkManager documents it.
    const struct {
        unsigned reason;
        WifiErrorKind kind;
    } reasons[] = {
        {0, WifiErrorKind::Failed},          // UNKNOWN
        {2, WifiErrorKind::Failed},          // USER_DISCONNECTED
        {5, WifiErrorKind::Failed},          // IP_CONFIG_INVALID
        {6, WifiErrorKind::TimedOut},        // CONNECT_TIMEOUT
        {7, WifiErrorKind::TimedOut},        // SERVICE_START_TIMEOUT
        {8, WifiErrorKind::Failed},          // SERVICE_START_FAILED
        {9, WifiErrorKind::SecretsRefused},  // NO_SECRETS
        {10, WifiErrorKind::SecretsRefused}, // LOGIN_FAILED
        {11, WifiErrorKind::Failed},         // CONNECTION_REMOVED
    };
    for (const auto &r : reasons)
        EXPECT_EQ(NetworkManagerErrors::kindOfActivationReason(r.reason), r.kind) << "reason " << r.reason;
    // DEVICE_DISCONNECTED (3) with the device's NMDeviceStateReason.
    const struct {
        unsigned reason;
        std::optional<unsigned> deviceReason;
        WifiErrorKind kind;
    } deviceReasons[] = {
        {3, std::nullopt, WifiErrorKind::Failed},
        {3, 7u, WifiErrorKind::SecretsRefused}, // NO_SECRETS
        {3, 8u, WifiErrorKind::SecretsRefused}, // SUPPLICANT_DISCONNECT
        {3, 9u, WifiErrorKind::Failed},         // SUPPLICANT_FAILED
        {3, 53u, WifiErrorKind::Failed},        // SSID_NOT_FOUND
        {6, 7u, WifiErrorKind::TimedOut},       // the active connection's own reason first
        {9, std::nullopt, WifiErrorKind::SecretsRefused},
    };
    for (const auto &r : deviceReasons)
        EXPECT_EQ(NetworkManagerErrors::kindOfActivationReason(r.reason, r.deviceReason), r.kind)
            << "reason " << r.reason << ", device reason " << r.deviceReason.value_or(0);
}

} // namespace
