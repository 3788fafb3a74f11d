// The setup road inside the isolated network: from the welcome screen through the
// prepare-printer screen to the device selection, whose tiles come from a real discovery over
// avahi-daemon with the test printer (ippeveprinter); Continue on the test printer runs the flow
// decision (its Vesk probe answered by a device that speaks no Vesk), which names the software
// step: the program's software screen for that device comes on top; a relaunch's restored stack
// with that device goes on to the same screen by itself. The decision's probe against the
// simulated Vesk device. And the enable-Bonjour screen's search against avahi-daemon: a device
// published with avahi-publish at the selected device's own address is found, and lost when
// withdrawn.
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/usb/TVKUSBDeviceManager.h"
#include "platform/dnssd/SimulatedDNSSDBackend.h"
#include "screens/setup/TVKPreparePrinterControllerPlus.h"
#include "screens/setup/TVKScreenViewControllerFactory.h"
#include "screens/setup/TVKSelectPrinterViewControllerPlus.h"
#include "screens/setup/TVKSmartSetupViewControllerPlus.h"
#include "screens/setup/model/TVKDeviceFlowDecision.h"
#include "screens/setup/model/TVKEnableBonjourModel.h"
#include "screens/software/TVKSoftwareManagementViewControllerPlus.h"
#include "screens/software/TVKSoftwareScreenFactory.h"
#include "software/listing/TVKListingTrace.h"
#include "tests/discovery/manager/DiscoveryManagerFixture.h"
#include "tests/discovery/network/QuietImageLoader.h"
#include "tests/screens/setup/ScreenFixture.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/AvahiPublisher.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/TestPaths.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <optional>

using namespace pravon;
using namespace pravon::test;

namespace {

// The discovery parts of the program, with the network search real and the Wi-Fi and USB
// searches scripted (nothing in range, nothing plugged in).
struct PeerDiscovery {
    ScriptedWifiScans wifi;
    std::shared_ptr<ScriptedLinkStore> links = std::make_shared<ScriptedLinkStore>();
    std::shared_ptr<SimulatedDNSSDBackend> otherHost = [] {
        auto backend = SimulatedDNSSDBackend::make();
        backend->setLocalHostName(QStringLiteral("another-computer"));
        return backend;
    }();
    std::shared_ptr<SimulatedUsbBackend> usb = SimulatedUsbBackend::make();
    std::shared_ptr<TVKImageLoader> loader = quietImageLoader();

    std::shared_ptr<TVKDeviceDiscoveryManager> make() {
        TVKDeviceDiscoveryManager::Parts parts;
        parts.wirelessNetworkBrowser = wifi.browser;
        parts.networkPrintersManager = TVKNetworkPrintersManager::make();
        parts.networkPrintersManager->setImageLoader(loader);
        parts.USBPrintersManager = TVKUSBPrintersManager::make(std::make_shared<TVKUSBDeviceManager>(usb));
        parts.networkInfoManager = std::make_shared<ScriptedWifiState>();
        parts.networkReachability = std::make_shared<TVKDynamicStoreNetworkReachability>(links);
        parts.DNSSDBackend = otherHost;
        return TVKDeviceDiscoveryManager::make(std::move(parts));
    }
};

QString testPrinterName() { return qEnvironmentVariable("IPPEVE_NAME", QStringLiteral("QZ Test Printer")); }

std::shared_ptr<ITVKPrinter> shownTestPrinter(TVKSelectPrinterViewControllerPlus &select) {
    for (const auto &device : select.shownDevices())
        if (device->humanReadableName() == testPrinterName() || device->displayedName() == testPrinterName())
            return device;
    // The tile names the model; the device's services carry the instance name.
    for (const auto &device : select.shownDevices())
        if (auto *network = dynamic_cast<TVKNetworkPrinter *>(device.get()))
            for (const auto &service : network->servicesGroup()->servicesList())
                if (service->name() == testPrinterName())
                    return device;
    return nullptr;
}

// The software screen on top of the stack, if it is there.
TVKSoftwareManagementViewControllerPlus *softwareScreenOnTop(TVKNavigationController &nav) {
    return dynamic_cast<TVKSoftwareManagementViewControllerPlus *>(nav.topController().get());
}

// The alert that says a step cannot be shown yet, wherever in the window it was put.
bool unavailableStepAlertShown(TVKNavigationController &nav) {
    return nav.window()->findChild<QObject *>(QStringLiteral("UnavailableStepAlert")) != nullptr;
}

} // namespace

TEST(SetupRoadPeers, WelcomeToSelectionShowsTheTestPrinterAndContinueGoesOnToTheSoftware) {
    TVKBonjourServices::registerClasses();
    std::shared_ptr<ITVKPrinter> chosen;
    {
        PeerDiscovery discovery;
        ScreenFixture f;
        f.makeDiscoveryManager = [&] { return discovery.make(); };
        // The software family's first screen as the program makes it.
        f.makeSoftwareFirstScreen = &TVKSoftwareScreenFactory::makeFirstScreen;
        auto welcome = TVKNavigationChildController::make<TVKSmartSetupViewControllerPlus>(f.context);
        f.nav.pushChildController(welcome, false);
        f.settle();
        welcome->agreementsAcceptedButton()->click();
        welcome->setUpNewPrinterButton()->click();
        ASSERT_TRUE(waitFor([&] { return dynamic_cast<TVKPreparePrinterControllerPlus *>(f.nav.topController().get()); }));
        auto *prepare = static_cast<TVKPreparePrinterControllerPlus *>(f.nav.topController().get());
        ASSERT_NE(prepare->discoveryManager(), nullptr);
        EXPECT_TRUE(prepare->discoveryManager()->networkDevicesBrowseRequested()); // started at view load
        f.settle();
        f.nav.defaultContinueButton()->click();
        ASSERT_TRUE(
            waitFor([&] { return dynamic_cast<TVKSelectPrinterViewControllerPlus *>(f.nav.topController().get()); }));
        auto select = std::static_pointer_cast<TVKSelectPrinterViewControllerPlus>(f.nav.topController());
        EXPECT_EQ(select->discoveryManager(), prepare->discoveryManager());
        ASSERT_TRUE(waitFor([&] { return shownTestPrinter(*select) != nullptr; }, LongWaitLimitMs))
            << select->shownDevices().size();
        chosen = shownTestPrinter(*select);
        // The selection takes its first tile by itself on the turn after its first fill, when the
        // fill found devices (on a busy machine the test printer may be found only after it); the
        // user's choice comes after that, as a click would.
        ASSERT_TRUE(waitFor([&] { return select->hasMadeFirstFill(); }, LongWaitLimitMs));
        QCoreApplication::processEvents();
        ASSERT_TRUE(select->selectDevice(chosen));
        f.settle();
        ASSERT_TRUE(waitFor([&] { return f.session.selectedDevice() == chosen; }));
        f.shot(QStringLiteral("select-printer-isolated-network"));

        // Continue: the test printer answers no Vesk, so the decision names the software step and
        // the software screen for the chosen device comes on top of the selection.
        f.nav.defaultContinueButton()->click();
        ASSERT_TRUE(waitFor([&] { return softwareScreenOnTop(f.nav) != nullptr || unavailableStepAlertShown(f.nav); },
                            2 * LongWaitLimitMs))
            << "Continue led nowhere";
        f.settle();
        auto *software = softwareScreenOnTop(f.nav);
        ASSERT_NE(software, nullptr) << "the not-available alert showed instead of the software screen";
        // The chosen device, perhaps as discovery reported it again meanwhile (a fresh object).
        ASSERT_NE(software->printer(), nullptr);
        EXPECT_EQ(software->printer()->identifier(), chosen->identifier());
        EXPECT_EQ(software->NimboSetupManager(), nullptr);
        EXPECT_FALSE(unavailableStepAlertShown(f.nav));
        EXPECT_EQ(select->unavailableStepAlert(), nullptr);
        f.shot(QStringLiteral("select-printer-isolated-network-continued"));
    }

    // A relaunch with that device: the restored stack ends on the selection, whose decision for
    // the device (the software step again) goes on to the software screen for it by itself.
    PeerDiscovery discovery;
    ScreenFixture g;
    g.makeDiscoveryManager = [&] { return discovery.make(); };
    g.makeSoftwareFirstScreen = &TVKSoftwareScreenFactory::makeFirstScreen;
    g.session.setLicenseAccepted(true);
    g.session.setSelectedDevice(chosen);
    const auto restored = TVKScreenViewControllerFactory::restoredScreens(g.context, true, chosen);
    ASSERT_EQ(restored.below.size(), 2u);
    auto select = std::dynamic_pointer_cast<TVKSelectPrinterViewControllerPlus>(restored.top);
    ASSERT_NE(select, nullptr);
    g.nav.applyInitialControllersStack(restored.below);
    g.nav.pushChildController(restored.top, false);
    ASSERT_TRUE(waitFor([&] { return softwareScreenOnTop(g.nav) != nullptr; }, 2 * LongWaitLimitMs))
        << "the restored stage stayed on the selection";
    g.settle();
    auto *software = softwareScreenOnTop(g.nav);
    ASSERT_NE(software->printer(), nullptr);
    EXPECT_EQ(software->printer()->identifier(), chosen->identifier());
    EXPECT_FALSE(unavailableStepAlertShown(g.nav));
    EXPECT_EQ(select->unavailableStepAlert(), nullptr);
}

namespace {

class AddressedWSDPrinter : public SettablePrinter {
public:
    QSet<QString> addresses;
    std::optional<QSet<QString>> hostIPAddresses() const override { return addresses; }
};

} // namespace

TEST(SetupRoadPeers, EnableBonjourFindsThePublishedDeviceAndLosesItWhenWithdrawn) {
    TVKBonjourServices::registerClasses();
    TVKSetupSession session;
    // The network's printers browsed as the program browses them.
    TVKModelContext context(session, {.makeNetworkPrintersManager = [] { return TVKNetworkPrintersManager::make(); }});
    const QString unique = QString::number(QCoreApplication::applicationPid());
    // An address of the loopback network that only this test's device has.
    const QString address = QStringLiteral("127.0.%1.%2").arg((unique.toInt() / 250) % 250 + 1).arg(unique.toInt() % 250 + 1);
    const QString host = QStringLiteral("pravon-bonjour-%1.local").arg(unique);
    auto selected = std::make_shared<AddressedWSDPrinter>();
    selected->place = TVKPrinterLocationTypeWSDiscovery;
    selected->addresses = {address};
    TVKEnableBonjourModel model(context, {}, selected);
    model.viewDidLoad();
    EXPECT_EQ(model.foundBonjourDevice(), nullptr);
    model.startBrowsing();
    ASSERT_TRUE(model.isBrowsing());

    AvahiPublisher record({QStringLiteral("-a"), QStringLiteral("-R"), host, address});
    ASSERT_TRUE(record.waitEstablished()) << record.output().toStdString();
    auto service = std::make_unique<AvahiPublisher>(
        QStringList{QStringLiteral("-s"), QStringLiteral("-H"), host, QStringLiteral("QZ Bonjour Test ") + unique,
                    QStringLiteral("_ipp._tcp"), QStringLiteral("9647"), QStringLiteral("ty=QZ Model 400"),
                    QStringLiteral("rp=ipp/print")});
    ASSERT_TRUE(service->waitEstablished()) << service->output().toStdString();
    ASSERT_TRUE(waitFor([&] { return model.foundBonjourDevice() != nullptr; }, LongWaitLimitMs));
    const auto found = model.foundBonjourDevice();
    EXPECT_TRUE(found->hostIPAddresses().value_or(QSet<QString>()).contains(address));
    EXPECT_TRUE(model.canContinue());
    EXPECT_EQ(model.continuationDevice(), found);

    // Withdrawn: the screen goes back to waiting.
    service->end();
    ASSERT_TRUE(waitFor([&] { return model.foundBonjourDevice() == nullptr; }, LongWaitLimitMs));
    model.stopBrowsing();
    EXPECT_FALSE(model.isBrowsing());
}

namespace {

class VeskPrinter : public SettablePrinter {
public:
    std::optional<QUrl> vesk;
    std::optional<QUrl> baseVeskURL() const override { return vesk; }
};

QUrl refusingURL() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

} // namespace

// The decision's real probe: the simulated Vesk device answers its product configuration, so a
// network device that prints over AirPrint goes on to web setup (a manager given); a device
// that refuses the connection goes to the software. The device is one of the test's own: the
// shared one's state is other tests' to change.
TEST(SetupRoadPeers, TheDecisionsProbeAsksTheDeviceOverVesk) {
    const auto sim = std::make_shared<VeskSimDevice>(veskSimDeviceDir());
    ASSERT_TRUE(sim->start(QHostAddress(QHostAddress::LocalHost), 0)) << sim->errorString().toStdString();
    QStringList traced;
    TVKListingTrace::setSink([&](const QString &line) { traced << line; });
    TVKVeskProductConfigurationProbe probe;
    const auto starter = [](const std::shared_ptr<ITVKPrinter> &) { return true; };
    const struct {
        const char *name;
        QUrl vesk;
        TVKFlowDestination expected;
    } cases[] = {
        {"the simulated device answers", sim->baseURL(), TVKFlowDestination::WebSetup},
        {"nobody answers", refusingURL(), TVKFlowDestination::Software},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<VeskPrinter>();
        device->place = TVKPrinterLocationTypeManual;
        device->airPrint = true;
        device->vesk = c.vesk;
        traced.clear();
        std::optional<TVKDeviceFlowDecision::Outcome> outcome;
        // The probe's limit is a deadline for the answer, not what the case is about: generous,
        // as on a loaded machine the shared simulator can be slow to answer.
        TVKDeviceFlowDecision::run(device, probe, starter, Seconds(LongWaitLimitMs / 1000.0), nullptr,
                                   [&](const TVKDeviceFlowDecision::Outcome &o) { outcome = o; });
        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 2 * LongWaitLimitMs));
        EXPECT_EQ(toString(outcome->destination), toString(c.expected))
            << outcome->trace.join(QLatin1Char('\n')).toStdString() << "\nthe device was asked:\n"
            << [&] {
                   QStringList asked;
                   for (const QJsonValue &request : sim->recordedRequests())
                       asked << request.toObject().value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
                                    request.toObject().value(QStringLiteral("path")).toString();
                   return asked.join(QLatin1Char('\n')).toStdString();
               }();
        EXPECT_EQ(traced, outcome->trace);
    }
    TVKListingTrace::setSink({});
}
