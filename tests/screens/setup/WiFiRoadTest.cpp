// The Wi-Fi road end to end inside the isolated network, from the screen: a device in Wi-Fi setup
// mode (a simulated Vesk device of the test's own on loopback, which announces itself over the
// avahi-daemon once it has joined), the computer's Wi-Fi on the mocked NetworkManager joined to the
// user's WPA2 network whose pass phrase is stored nowhere. The user picks the network in the
// chooser, presses Join, types the pass phrase in the sheet; the device is moved and found again,
// Continue leads to the next screen, and the pass phrase, in no form it travels in, appears in a
// line of the log at its most detailed level.
#include "base/logging/com_qz_SharedLogger.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "discovery/bonjour/TVKBonjourServices.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "netconfig/processor/TVKWirelessPrinterConfigurationProcessor.h"
#include "platform/foundation/LogSecrets.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/netlocation/NetworkManagerLocationBackend.h"
#include "screens/context/TVKModelContext.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKNetworkPasswordSheetController.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "tests/netconfig/processor/MockedWifiNetwork.h"
#include "tests/netconfig/processor/ProcessorRoadSupport.h"
#include "tests/netconfig/processor/ProcessorTestSupport.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/TestPaths.h"
#include "tests/support/screens/RecordingScreen.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::MockedWifiNetwork;
using Processor = TVKWirelessPrinterConfigurationProcessor;

const QString PassPhrase = QStringLiteral("home-pass-phrase-7");

TEST(WiFiRoad, DeviceInSetupModeJoinsTheTypedNetworkFromTheScreen) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    test::ScopedProgramLogger logs;
    TVKBonjourServices::registerClasses();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid() && test::copyVeskDeviceWithUUID(test::veskSimDeviceDir(), folder.path(), uuid));
    auto device = std::make_shared<test::VeskSimDevice>(folder.path());
    ASSERT_TRUE(device->start(QHostAddress(QHostAddress::LocalHost), 0));
    test::VeskSimDevice::Join join;
    join.delayMs = 300;
    join.announce = true;
    auto wifi = std::make_unique<MockedWifiNetwork>(QStringLiteral("screen"));
    // The device's air holds the home network with its pass phrase: a profile naming another
    // network, another pass phrase or no security is refused, and the device never joins.
    join.networks = {{wifi->homeName.toUtf8(), PassPhrase}};
    device->setJoin(join);
    UserDefaults::standard().setValue(Processor::VeskURLKey, device->baseURL().toString());
    const QString setupName = QStringLiteral("QZ-Setup-%1").arg(wifi->unique);
    wifi->addAccessPoint(QStringLiteral("setup"), setupName, QStringLiteral("0A:51:7E:00:00:09"), 2437, false);

    // The user's profile of the home network, with DHCP and no stored pass phrase, active.
    const QString profile = MockedWifiNetwork::networkManagerMock(
        QStringLiteral("AddWiFiConnection"),
        {wifi->device, QStringLiteral("pravon_c_") + wifi->unique, wifi->homeName, QStringLiteral("wpa-psk")});
    ASSERT_FALSE(profile.isEmpty());
    ASSERT_FALSE(MockedWifiNetwork::networkManagerMock(QStringLiteral("AddActiveConnection"),
                                                       {QStringList{wifi->device}, profile, wifi->homeAccessPoint,
                                                        QStringLiteral("pravon_a_") + wifi->unique, uint(2)})
                     .isEmpty());
    ASSERT_TRUE(wifi->readState());

    NetworkManagerLocationBackend::Options locationOptions;
    locationOptions.interfaceName = wifi->interfaceName;
    locationOptions.activationTimeout = 30s;
    locationOptions.authorizationTimeout = 60s;
    const auto locations = std::make_shared<NetworkManagerLocationBackend>(NetworkManagerClient(), locationOptions);
    auto manager = TVKWiFiConfigurationManager::make(locations, {0ms});
    TVKPrinterConfigurationProcessor::Environment environment;
    environment.networkBrowser = wifi->browser;
    environment.engineFactory = test::quickEngineFactory();
    // The device found on the home network is asked on port 80 of its announced host, where
    // nothing serves Vesk here (the simulated device has a port of its own): the writes that
    // finish its configuration are refused, after two attempts each instead of ten.
    environment.foundDeviceVeskAttempts = 2;
    auto loader = test::quietImageLoader();
    environment.searcherFactory = test::networkSearcherFactory(loader);
    Processor::SetupModeEnvironment setup;
    setup.verifier = TVKWiFiConfigurationVerifier::make(locations);
    setup.manager = manager;
    const auto printer = TVKWirelessPrinter::printerWithWirelessNetwork(test::wirelessNetworkOf(
        test::accessPointNamed(setupName, 2437, QStringLiteral("0A:51:7E:00:00:09"), {})));
    ASSERT_TRUE(printer);
    std::shared_ptr<Processor> processor = Processor::make(printer, std::move(environment), std::move(setup));

    {
        TVKSetupSession session;
        TVKModelContext models(session, {});
        std::vector<std::string> log;
        TVKScreenContext::Parts parts;
        parts.makeSoftwareFirstScreen = [&log](const TVKScreenContext &) -> TVKNavigationChildControllerPtr {
            return TVKNavigationChildController::make<test::RecordingScreen>("software", &log);
        };
        TVKScreenContext context(models, std::move(parts));
        TVKAppTerminationManager terminations;
        TVKNavigationController navigation(&terminations);
        TVKPrinterConfigurationViewControllerPlus::Options options;
        options.makePort = [processor](TVKPrinterConfigurationModel *model) {
            return TVKConfigurationProcessorPort::make(processor, model);
        };
        bool shutDown = false;
        auto screen = TVKNavigationChildController::make<TVKPrinterConfigurationViewControllerPlus>(
            context, printer, QString(), [&shutDown] { shutDown = true; }, options);
        navigation.window()->show();
        navigation.window()->activateWindow();
        navigation.pushChildController(screen, false);
        ASSERT_TRUE(test::waitFor([&] { return screen->isVisible(); }));

        // The list comes from the mocked radio; the device's setup network is not in it.
        auto &model = screen->model();
        ASSERT_TRUE(test::waitFor([&] { return !model.availableNetworks().isEmpty(); }, test::LongWaitLimitMs));
        for (const auto &network : model.availableNetworks())
            EXPECT_NE(network->networkName(), setupName);
        QPushButton *networks = screen->WiFiNetworksButton();
        networks->setFocus();
        QTest::keyClick(networks, Qt::Key_Space);
        ASSERT_TRUE(test::waitFor([&] { return screen->selectNetworkPopover() && screen->selectNetworkPopover()->isShown(); }));
        int homeRow = -1;
        for (int i = 0; i < model.availableNetworks().size(); ++i)
            if (model.availableNetworks()[i]->networkName() == wifi->homeName)
                homeRow = i;
        ASSERT_GE(homeRow, 0);
        for (int i = 0; i <= homeRow; ++i)
            QTest::keyClick(networks, Qt::Key_Down);
        QTest::keyClick(networks, Qt::Key_Return);
        ASSERT_TRUE(test::waitFor([&] { return screen->selectNetworkPopover() == nullptr; }));
        ASSERT_EQ(networks->text(), wifi->homeName);

        screen->joinButton()->click();
        ASSERT_TRUE(test::waitFor([&] { return screen->passwordSheetController() != nullptr; }, test::LongWaitLimitMs))
            << "the pass phrase is stored nowhere: the sheet asks for it";
        QLineEdit *field = screen->passwordSheetController()->passwordTextField();
        ASSERT_TRUE(test::waitFor([&] { return field->isVisible(); }));
        QTest::keyClicks(field, PassPhrase);
        QTest::keyClick(field, Qt::Key_Return);

        ASSERT_TRUE(test::waitFor([&] { return screen->canContinue() || screen->errorAlert(); }, 180000));
        ASSERT_EQ(screen->errorAlert(), nullptr) << screen->errorAlert()->informativeText().toStdString();
        // What the device was written: the home network's bytes, its pass phrase, a security.
        const QJsonObject received = device->state();
        EXPECT_FALSE(received.value(QStringLiteral("refused")).toBool());
        EXPECT_EQ(received.value(QStringLiteral("associatedSSID")).toString(),
                  QString::fromLatin1(wifi->homeName.toUtf8().toHex()));
        bool profileWritten = false;
        for (const QJsonValue &value : device->recordedRequests()) {
            const QJsonObject request = value.toObject();
            if (request.value(QStringLiteral("method")).toString() != QLatin1String("PUT") ||
                !request.value(QStringLiteral("path"))
                     .toString()
                     .contains(QStringLiteral("/Profiles/Active")))
                continue;
            const QString body = request.value(QStringLiteral("body")).toString();
            profileWritten = true;
            EXPECT_TRUE(body.contains(QString::fromLatin1(PassPhrase.toUtf8().toHex()), Qt::CaseInsensitive))
                << body.toStdString();
            EXPECT_FALSE(body.contains(QStringLiteral("EncryptionType>none<"))) << body.toStdString();
        }
        EXPECT_TRUE(profileWritten) << "no profile was written to the device";
        ASSERT_TRUE(model.configuredPrinter());
        EXPECT_EQ(model.configuredPrinter()->deviceUUIDString().toUpper(), uuid);
        EXPECT_EQ(screen->progressText()->text(), QStringLiteral("Your device is now connected."));

        navigation.onNextStepRequested();
        ASSERT_TRUE(test::waitFor([&] { return navigation.topController() != screen; }));
        auto next = std::dynamic_pointer_cast<test::RecordingScreen>(navigation.topController());
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->name(), "software");
        EXPECT_EQ(session.selectedDevice(), model.configuredPrinter());
        ASSERT_TRUE(test::waitFor([&] { return shutDown; }, test::LongWaitLimitMs)) << "the processor shut down";
        navigation.window()->close();
    }
    // Every line, at every level up to 7, as the log's one line writer writes it: no form the pass
    // phrase travels in, as the sheet handed it on as a secret of the log.
    const QByteArray bytes = PassPhrase.toUtf8();
    const QStringList forms = {PassPhrase, QString::fromLatin1(bytes.toHex()), QString::fromLatin1(bytes.toBase64()),
                               QString::fromLatin1(QUrl::toPercentEncoding(PassPhrase))};
    EXPECT_EQ(LogSecrets::redacted(QString::fromLatin1(bytes.toHex())), LogSecrets::Redaction)
        << "the typed pass phrase is a secret of the log";
    for (const auto &[level, line] : logs->lines()) {
        const QString written = QString::fromUtf8(com_qz_SharedLogger::formatLine(level, line, QDateTime::currentDateTime()));
        for (const QString &form : forms)
            EXPECT_FALSE(written.contains(form, Qt::CaseInsensitive)) << written.toStdString();
    }
    EXPECT_TRUE(test::waitFor([&] { return manager->state() == TVKWiFiConfigurationManager::Idle; }, test::LongWaitLimitMs));
    processor.reset();
    manager->shutDown();
    wifi.reset();
    loader->operationQueue()->waitUntilAllOperationsAreFinished();
    device->stop();
    UserDefaults::standard().removeObject(Processor::VeskURLKey);
}

} // namespace
} // namespace pravon
