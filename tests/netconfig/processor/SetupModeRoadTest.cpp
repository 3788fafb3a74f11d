// The setup-mode road end to end inside the isolated network: the computer's Wi-Fi on the mocked
// NetworkManager (a device of the test's own on the user's network, a device's setup network in
// range), the administrator's right from the mocked polkit, the device behind the setup network
// a simulated Vesk device of the test's own on loopback (the setting SetupModeVeskURL), which
// announces itself over the avahi-daemon once it has joined. Each road ends with the user's
// profile active again and NetworkManager's profiles as they were before the road.
#include "discovery/bonjour/TVKBonjourServices.h"
#include "netconfig/processor/TVKWirelessPrinterConfigurationProcessor.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/netlocation/NetworkManagerLocationBackend.h"
#include "tests/netconfig/processor/MockedWifiNetwork.h"
#include "tests/netconfig/processor/ProcessorRoadSupport.h"
#include "tests/netconfig/processor/ProcessorTestSupport.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/TestPaths.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::MockedWifiNetwork;
using test::ProcessorRecorder;
using test::VeskSimDevice;
using Processor = TVKWirelessPrinterConfigurationProcessor;

const QString kModifySystem = QStringLiteral("org.freedesktop.NetworkManager.settings.modify.system");
const QString kNetworkControl = QStringLiteral("org.freedesktop.NetworkManager.network-control");

QVariantList polkitMock(const QString &method, const QVariantList &arguments = {}) {
    return MockedWifiNetwork::busCall(PolkitAuthority::Service, PolkitAuthority::AuthorityPath,
                                      MockedWifiNetwork::MockInterface, method, arguments);
}

class SetupModeRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        TVKBonjourServices::registerClasses();
        uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        ASSERT_TRUE(folder.isValid() && test::copyVeskDeviceWithUUID(pravon::test::veskSimDeviceDir(), folder.path(), uuid));
        device = std::make_shared<VeskSimDevice>(folder.path());
        ASSERT_TRUE(device->start(QHostAddress(QHostAddress::LocalHost), 0));
        VeskSimDevice::Join join;
        join.delayMs = 300;
        join.announce = true;
        device->setJoin(join);
        UserDefaults::standard().setValue(Processor::VeskURLKey, device->baseURL().toString());
        wifi = std::make_unique<MockedWifiNetwork>(QStringLiteral("setup"));
        setupName = QStringLiteral("QZ-Setup-%1").arg(wifi->unique);
        wifi->addAccessPoint(QStringLiteral("setup"), setupName, QStringLiteral("0A:51:7E:00:00:07"), 2437, false);
        polkitMock(QStringLiteral("SetDismissed"), {QStringList()});
    }
    void TearDown() override {
        if (processor) {
            processor->setDelegate(nullptr);
            processor->shutdown(false, {});
            processor.reset();
        }
        if (manager)
            manager->shutDown();
        wifi.reset();
        if (loader)
            loader->operationQueue()->waitUntilAllOperationsAreFinished();
        if (device)
            device->stop();
        UserDefaults::standard().removeObject(Processor::VeskURLKey);
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") == QLatin1String("1"))
            polkitMock(QStringLiteral("SetAllowed"), {QStringList()});
    }
    // The user's profile of the home network with that IPv4 method, active on the device.
    void startOnHome(const QString &ipv4Method) {
        initialProfile = MockedWifiNetwork::networkManagerMock(
            QStringLiteral("AddWiFiConnection"),
            {wifi->device, QStringLiteral("pravon_c_") + wifi->unique, wifi->homeName, QStringLiteral("wpa-psk")});
        ASSERT_FALSE(initialProfile.isEmpty());
        NMSettingsMap settings;
        settings[QStringLiteral("connection")] = {{QStringLiteral("id"), wifi->homeName}};
        settings[QStringLiteral("ipv4")] = {{QStringLiteral("method"), ipv4Method}};
        settings[QStringLiteral("802-11-wireless-security")] = {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                                                               {QStringLiteral("psk"), QStringLiteral("home-secret")}};
        MockedWifiNetwork::busCall(NetworkManagerClient::Service, initialProfile, NetworkManagerClient::ConnectionInterface,
                                   QStringLiteral("Update"), {NetworkManagerClient::settingsArgument(settings)});
        ASSERT_FALSE(MockedWifiNetwork::networkManagerMock(
                         QStringLiteral("AddActiveConnection"),
                         {QStringList{wifi->device}, initialProfile, wifi->homeAccessPoint,
                          QStringLiteral("pravon_a_") + wifi->unique, uint(2)})
                         .isEmpty());
        ASSERT_TRUE(wifi->readState());
        ASSERT_EQ(wifi->browser->associatedNetworkName().get(), std::optional<QString>(wifi->homeName));
        initialProfiles = profiles();
    }
    // Every profile NetworkManager holds, as "path id", sorted. The tests that change profiles
    // take turns on the mock, so nobody else's come and go meanwhile.
    static QStringList profiles() {
        const NetworkManagerClient client;
        QStringList list;
        const QVariantList reply = MockedWifiNetwork::busCall(NetworkManagerClient::Service, NetworkManagerClient::SettingsPath,
                                                              NetworkManagerClient::SettingsInterface,
                                                              QStringLiteral("ListConnections"), {});
        for (const QString &path : NetworkManagerClient::objectPaths(reply.value(0)))
            list.append(path + QLatin1Char(' ') +
                        client.connectionSettings(path).value(QStringLiteral("connection")).value(QStringLiteral("id")).toString());
        list.sort();
        return list;
    }
    void makeProcessor() {
        NetworkManagerLocationBackend::Options options;
        options.interfaceName = wifi->interfaceName;
        options.activationTimeout = 30s;
        options.authorizationTimeout = 60s;
        const auto locations = std::make_shared<NetworkManagerLocationBackend>(NetworkManagerClient(), options);
        manager = TVKWiFiConfigurationManager::make(locations, {0ms});
        TVKPrinterConfigurationProcessor::Environment environment;
        environment.networkBrowser = wifi->browser;
        environment.engineFactory = test::quickEngineFactory();
        // The device found on the home network is asked on port 80 of its announced host, where
        // nothing serves Vesk here (the simulated device has a port of its own): the writes that
        // finish its configuration are refused, after two attempts each instead of ten.
        environment.foundDeviceVeskAttempts = 2;
        loader = test::quietImageLoader();
        environment.searcherFactory = test::networkSearcherFactory(loader);
        Processor::SetupModeEnvironment setup;
        setup.verifier = TVKWiFiConfigurationVerifier::make(locations);
        setup.manager = manager;
        const auto printer = TVKWirelessPrinter::printerWithWirelessNetwork(test::wirelessNetworkOf(
            test::accessPointNamed(setupName, 2437, QStringLiteral("0A:51:7E:00:00:07"), {})));
        ASSERT_TRUE(printer);
        processor = Processor::make(printer, std::move(environment), std::move(setup));
        processor->setDelegate(&recorder);
    }
    void configure() {
        processor->run();
        processor->startConfiguationForBonjourName({}, test::veskNetworkNamed(wifi->homeName), QStringLiteral("home-secret"));
    }
    // The profile of the device's active connection; "" when none.
    QString activeProfile() const {
        const NetworkManagerClient client;
        const Result<QVariant> active = client.property(NetworkManagerClient::Service, wifi->device,
                                                        NetworkManagerClient::DeviceInterface,
                                                        QStringLiteral("ActiveConnection"));
        const QString path = active ? NetworkManagerClient::objectPath(active.value()) : QString();
        if (path.isEmpty() || path == QLatin1String("/"))
            return {};
        const Result<QVariant> connection = client.property(NetworkManagerClient::Service, path,
                                                            NetworkManagerClient::ActiveConnectionInterface,
                                                            QStringLiteral("Connection"));
        return connection ? NetworkManagerClient::objectPath(connection.value()) : QString();
    }
    void expectRestored() {
        EXPECT_TRUE(test::spinUntil([&] { return manager->state() == TVKWiFiConfigurationManager::Idle; }));
        EXPECT_EQ(activeProfile(), initialProfile);
        EXPECT_EQ(wifi->joinedName(), wifi->homeName);
        EXPECT_FALSE(MockedWifiNetwork::profileIds().contains(TVKWiFiConfigurationManager::LocationName))
            << MockedWifiNetwork::profileIds().join(QLatin1Char(' ')).toStdString();
        // No profile of ours left: neither the temporary location nor one made by the join of
        // the setup network.
        EXPECT_EQ(profiles().join(QLatin1Char('\n')).toStdString(), initialProfiles.join(QLatin1Char('\n')).toStdString());
    }

    QTemporaryDir folder;
    QString uuid, setupName, initialProfile;
    QStringList initialProfiles;
    std::shared_ptr<VeskSimDevice> device;
    std::unique_ptr<MockedWifiNetwork> wifi;
    std::shared_ptr<TVKWiFiConfigurationManager> manager;
    std::shared_ptr<TVKImageLoader> loader;
    std::shared_ptr<Processor> processor;
    ProcessorRecorder recorder;
};

TEST_F(SetupModeRoadTest, SetupNetworkWithDHCP) {
    startOnHome(QStringLiteral("auto"));
    makeProcessor();
    QList<int> states;
    const Observation watch =
        manager->stateProperty().observe([&](const PropertyChange<int> &change) { states.append(change.newValue); });
    configure();
    ASSERT_TRUE(test::spinUntil([&] { return recorder.ended(); }, 180s)) << recorder.events.join(QLatin1Char(' ')).toStdString();
    ASSERT_FALSE(recorder.error) << recorder.error->toString().toStdString();
    ASSERT_TRUE(recorder.found);
    EXPECT_EQ(recorder.found->deviceUUIDString().toUpper(), uuid);
    EXPECT_TRUE(states.isEmpty()) << "DHCP needs no temporary location";
    // The configured device's automatic wireless connection was switched off on its network.
    bool snapjoinOff = false;
    for (const QJsonValue &request : device->recordedRequests())
        snapjoinOff = snapjoinOff || request.toObject().value(QStringLiteral("method")).toString() == QLatin1String("PUT");
    EXPECT_TRUE(snapjoinOff);
    bool completed = false;
    processor->shutdown(true, [&] { completed = true; });
    ASSERT_TRUE(test::spinUntil([&] { return completed; }, 60s));
    expectRestored();
}

// A fixed address: the temporary location is needed. Allowed, the road goes through it and back;
// refused, it ends with code 13 and nothing changed.
TEST_F(SetupModeRoadTest, StaticAddressThroughTheTemporaryLocation) {
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "polkit allows" : "polkit refuses");
        if (!allowed) {
            TearDown();
            recorder = ProcessorRecorder();
            SetUp();
        }
        polkitMock(QStringLiteral("SetAllowed"),
                   {allowed ? QStringList{kModifySystem, kNetworkControl} : QStringList()});
        startOnHome(QStringLiteral("manual"));
        makeProcessor();
        QList<int> states;
        const Observation watch =
            manager->stateProperty().observe([&](const PropertyChange<int> &change) { states.append(change.newValue); });
        configure();
        ASSERT_TRUE(test::spinUntil([&] { return recorder.ended(); }, 180s))
            << recorder.events.join(QLatin1Char(' ')).toStdString();
        if (allowed) {
            ASSERT_FALSE(recorder.error) << recorder.error->toString().toStdString();
            EXPECT_EQ(recorder.found->deviceUUIDString().toUpper(), uuid);
            EXPECT_EQ(states, (QList<int>{1, 2, 3, 0}));
        } else {
            ASSERT_TRUE(recorder.error);
            EXPECT_EQ(recorder.error->code, TVKPrinterConfigurationProcessor::LocationSwitchFailed);
            EXPECT_EQ(recorder.error->underlyingError()->code, TVKWiFiConfigurationManager::AuthorizationDeniedError);
            EXPECT_EQ(states, (QList<int>{1, 0}));
        }
        bool completed = false;
        processor->shutdown(true, [&] { completed = true; });
        ASSERT_TRUE(test::spinUntil([&] { return completed; }, 60s));
        expectRestored();
    }
}

} // namespace
} // namespace pravon
