// The USB road end to end inside the isolated network: a simulated USB device whose Vesk
// interface answers with a simulated Vesk device of the test's own (its UUID the test's own), the
// computer's Wi-Fi on the mocked NetworkManager, and the configured-printer search on the
// avahi-daemon, where the device announces itself once it has joined. The device is found while
// still plugged in and reported only once it is unplugged; the unplug reminder comes back while
// it is plugged and never after; the computer ends on its network with no profile of ours.
#include "devicekit/usb/VKUSBConstatns.h"
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "netconfig/processor/TVKUSBPrinterConfigurationProcessor.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "platform/usb/UsbBackend.h"
#include "tests/netconfig/processor/MockedWifiNetwork.h"
#include "tests/netconfig/processor/ProcessorRoadSupport.h"
#include "tests/netconfig/processor/ProcessorTestSupport.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/sim/vesk/VeskSimUsbFunction.h"
#include "tests/support/TestPaths.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::ProcessorRecorder;
using test::VeskSimDevice;
using test::VeskSimUsbFunction;

class DeviceCollector : public ITVKUSBDevicesDiscoveryOperationDelegate {
public:
    VKUSBDeviceRef device;
    void USBDevicesDiscoveryOperationDidFindDevice(TVKUSBDevicesDiscoveryOperation &, const VKUSBDeviceRef &d) override {
        device = d;
    }
    void USBDevicesDiscoveryOperationDidLoseDeviceService(TVKUSBDevicesDiscoveryOperation &, std::uint32_t) override {}
    void USBDevicesDiscoveryOperationDidReportError(TVKUSBDevicesDiscoveryOperation &, const Error &) override {}
};

class USBRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        TVKBonjourServices::registerClasses();
        uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        ASSERT_TRUE(folder.isValid() && test::copyVeskDeviceWithUUID(pravon::test::veskSimDeviceDir(), folder.path(), uuid));
        responder = std::make_shared<VeskSimDevice>(folder.path());
        // Listening only so that its announcement names a port of its own.
        ASSERT_TRUE(responder->start(QHostAddress(QHostAddress::LocalHost), 0));
        UsbBackend::setShared(usb);
        serial = QStringLiteral("USBRD%1").arg(::getpid());
        usbDevice = VeskSimUsbFunction::makeDevice(responder, serial, VKUSBConstatns::QZVendorID());
        usb->plug(usbDevice);

        DeviceCollector collector;
        auto queue = OperationQueue::make();
        auto operation = std::make_shared<TVKUSBDevicesDiscoveryOperation>(usb);
        operation->setDelegate(&collector);
        queue->addOperation(operation);
        ASSERT_TRUE(test::spinUntil([&] { return collector.device != nullptr; }));
        operation->setDelegate(nullptr);
        queue->cancelAllOperations();
        queue->waitUntilAllOperationsAreFinished();
        printer = TVKUSBPrinter::printerForUSBDevice(collector.device);
        ASSERT_TRUE(printer);

        wifi = std::make_unique<test::MockedWifiNetwork>(QStringLiteral("usb"));
        ASSERT_TRUE(wifi->join(wifi->homeName, QStringLiteral("home-secret")));
        profilesBefore = test::MockedWifiNetwork::profileIds();
    }
    void TearDown() override {
        if (processor) {
            processor->setDelegate(nullptr);
            processor->shutdown(false, {});
            processor.reset();
        }
        wifi.reset();
        if (loader)
            loader->operationQueue()->waitUntilAllOperationsAreFinished();
        if (responder)
            responder->stop();
        UsbBackend::setShared(nullptr);
    }
    void makeProcessor() {
        TVKPrinterConfigurationProcessor::Environment environment;
        environment.networkBrowser = wifi->browser;
        environment.engineFactory = test::quickEngineFactory();
        loader = test::quietImageLoader();
        environment.searcherFactory = test::networkSearcherFactory(loader);
        TVKUSBPrinterConfigurationProcessor::USBEnvironment usbEnvironment;
        usbEnvironment.usbBackend = usb;
        usbEnvironment.unplugReminderInterval = Seconds(0.3);
        processor = TVKUSBPrinterConfigurationProcessor::make(printer, std::move(environment), usbEnvironment);
        processor->setDelegate(&recorder);
    }
    int shownSince(int index) const {
        int shown = 0;
        for (int i = index; i < recorder.events.size(); ++i)
            shown += recorder.events.at(i).startsWith(QLatin1String("show:"));
        return shown;
    }

    QTemporaryDir folder;
    QString uuid, serial;
    std::shared_ptr<SimulatedUsbBackend> usb = SimulatedUsbBackend::make();
    std::shared_ptr<VeskSimDevice> responder;
    std::shared_ptr<SimulatedUsbDevice> usbDevice;
    std::shared_ptr<TVKUSBPrinter> printer;
    std::unique_ptr<test::MockedWifiNetwork> wifi;
    QStringList profilesBefore;
    std::shared_ptr<TVKImageLoader> loader;
    std::shared_ptr<TVKUSBPrinterConfigurationProcessor> processor;
    ProcessorRecorder recorder;
};

TEST_F(USBRoadTest, PluggedThenUnplugged) {
    VeskSimDevice::Join join;
    join.delayMs = 300;
    join.announce = true;
    responder->setJoin(join);
    makeProcessor();
    EXPECT_EQ(processor->baseVeskURL(), QUrl(QStringLiteral("veskusb://%1/").arg(serial)));
    EXPECT_TRUE(processor->connectionNotesFormat().isNull());
    EXPECT_FALSE(processor->disableSnapjoinOnCompletion());
    processor->run();
    processor->startConfiguationForBonjourName({}, test::veskNetworkNamed(wifi->homeName), QStringLiteral("home-secret"));

    // Found on the network while plugged in: kept, not reported; the reminder comes back.
    ASSERT_TRUE(test::spinUntil([&] { return processor->configuredPrinter() != nullptr || recorder.ended(); }, 120s))
        << recorder.events.join(QLatin1Char(' ')).toStdString();
    ASSERT_FALSE(recorder.error) << recorder.error->toString().toStdString();
    EXPECT_EQ(processor->configuredPrinter()->deviceUUIDString().toUpper(), uuid);
    EXPECT_FALSE(recorder.found);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.shown >= 2; }, 30s)) << "the reminder comes back while plugged";
    EXPECT_TRUE(responder->document(QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active.xml"))
                    .contains(QByteArray("home-secret").toHex().toUpper()));

    // Unplugged: the message goes, the device is reported, and no reminder follows.
    usb->unplug(usbDevice);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.found != nullptr; }, 30s));
    const int afterUnplug = int(recorder.events.lastIndexOf(QStringLiteral("hide")));
    ASSERT_GE(afterUnplug, 0);
    test::spinUntil([] { return false; }, 1500ms);
    EXPECT_EQ(shownSince(afterUnplug), 0) << recorder.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(processor->isRunning());
    EXPECT_FALSE(processor->isSearchingUSBDevices());
    EXPECT_FALSE(processor->hasUnplugReminderPending());

    // After success a restoring shutdown leaves the computer on its network, and no profile of
    // ours is left.
    bool completed = false;
    processor->shutdown(true, [&] { completed = true; });
    ASSERT_TRUE(test::spinUntil([&] { return completed; }, 60s));
    EXPECT_EQ(wifi->joinedName(), wifi->homeName);
    EXPECT_EQ(test::MockedWifiNetwork::profileIds().filter(wifi->unique), profilesBefore.filter(wifi->unique));
    EXPECT_FALSE(test::MockedWifiNetwork::profileIds().contains(QStringLiteral("Autocofigured location")));
    recorder.found.reset();
}

// Unplugged before the device shows up on the network: the reminder is taken away and does not
// come back, and cancelling stops the USB search.
TEST_F(USBRoadTest, TheReminderStopsOnceUnplugged) {
    VeskSimDevice::Join join;
    join.delayMs = 0;
    join.announce = false;
    responder->setJoin(join);
    makeProcessor();
    processor->run();
    processor->startConfiguationForBonjourName({}, test::veskNetworkNamed(wifi->homeName), QStringLiteral("home-secret"));
    ASSERT_TRUE(test::spinUntil([&] { return recorder.shown >= 2 || recorder.ended(); }, 120s))
        << recorder.events.join(QLatin1Char(' ')).toStdString();
    ASSERT_FALSE(recorder.ended());
    usb->unplug(usbDevice);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.hidden > 0; }, 30s));
    const int hiddenAt = int(recorder.events.lastIndexOf(QStringLiteral("hide")));
    test::spinUntil([] { return false; }, 1500ms);
    EXPECT_EQ(shownSince(hiddenAt), 0) << recorder.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(processor->hasUnplugReminderPending());
    EXPECT_FALSE(recorder.found) << "nothing on the network yet";
    EXPECT_TRUE(processor->isSearchingUSBDevices());

    processor->cancelConfiguration();
    EXPECT_FALSE(processor->isSearchingUSBDevices());
    EXPECT_FALSE(processor->printerSearcher());
    EXPECT_TRUE(processor->isRunning());
    EXPECT_EQ(wifi->joinedName(), wifi->homeName);
}

} // namespace
} // namespace pravon
