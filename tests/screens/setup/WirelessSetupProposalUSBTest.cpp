// The wireless setup proposal asking a simulated device on USB (the Vesk device served through
// the simulated USB function, reached on its veskusb:// URL): Wi-Fi supported with no cable is
// offered with the device's name; a device on Ethernet is not; a silent device neither freezes
// the window at the deadline nor on Back.
#include "devicekit/usb/VKUSBConstatns.h"
#include "discovery/usb/TVKUSBDevicesDiscoveryOperation.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "netconfig/vesk/TVKVeskEngine.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "platform/usb/UsbBackend.h"
#include "screens/setup/model/TVKWirelessSetupProposalModel.h"
#include "tests/netconfig/processor/ProcessorRoadSupport.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/sim/vesk/VeskSimUsbFunction.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using Phase = TVKWirelessSetupProposalModel::Phase;

// The longest the main loop may stand still while the screen ends its enquiry.
constexpr std::chrono::milliseconds MaximumStall{250};

struct Collector : ITVKUSBDevicesDiscoveryOperationDelegate {
    VKUSBDeviceRef device;
    void USBDevicesDiscoveryOperationDidFindDevice(TVKUSBDevicesDiscoveryOperation &, const VKUSBDeviceRef &d) override {
        device = d;
    }
    void USBDevicesDiscoveryOperationDidLoseDeviceService(TVKUSBDevicesDiscoveryOperation &, std::uint32_t) override {}
    void USBDevicesDiscoveryOperationDidReportError(TVKUSBDevicesDiscoveryOperation &, const Error &) override {}
};

class ProposalOverUSBTest : public ::testing::Test {
protected:
    // A device whose Ethernet adapter reports `ethernetConnected`, plugged into the simulated bus.
    void plug(bool ethernetConnected) {
        ASSERT_TRUE(folder.isValid() && test::copyVeskDeviceWithUUID(test::veskSimDeviceDir(), folder.path(),
                                                                      QUuid::createUuid().toString(QUuid::WithoutBraces)));
        if (ethernetConnected) {
            QFile adapters(folder.path() + QStringLiteral("/IoMgmt/Adapters.xml"));
            ASSERT_TRUE(adapters.open(QIODevice::ReadOnly));
            QByteArray xml = adapters.readAll();
            adapters.close();
            const QByteArray eth0 = "<dd:Name>eth0</dd:Name>";
            const qsizetype at = xml.indexOf(eth0);
            ASSERT_GE(at, 0);
            const qsizetype state = xml.indexOf("<io:IsConnected>false</io:IsConnected>", at);
            ASSERT_GE(state, 0);
            xml.replace(state, qsizetype(sizeof("<io:IsConnected>false</io:IsConnected>") - 1),
                        "<io:IsConnected>true</io:IsConnected>");
            ASSERT_TRUE(adapters.open(QIODevice::WriteOnly | QIODevice::Truncate));
            adapters.write(xml);
        }
        responder = std::make_shared<test::VeskSimDevice>(folder.path());
        ASSERT_TRUE(responder->start(QHostAddress(QHostAddress::LocalHost), 0));
        UsbBackend::setShared(usb);
        const QString serial = QStringLiteral("PROP%1").arg(::getpid());
        usbDevice = test::VeskSimUsbFunction::makeDevice(responder, serial, VKUSBConstatns::QZVendorID());
        usb->plug(usbDevice);
        Collector collector;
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
        ASSERT_TRUE(printer->baseVeskURL());
        EXPECT_EQ(printer->baseVeskURL()->scheme(), QStringLiteral("veskusb"));
    }
    std::unique_ptr<TVKWirelessSetupProposalModel> makeModel() {
        return std::make_unique<TVKWirelessSetupProposalModel>(
            TVKWirelessSetupDevicePort::make(TVKVeskEngine::make(*printer->baseVeskURL())), QStringLiteral("QZ Model 400"),
            QVariantMap());
    }
    void TearDown() override {
        // Unplugged, the device ends the transfers still hanging on it (a silent device's), so
        // that none outlives the test.
        if (usbDevice)
            usb->unplug(usbDevice);
        if (responder)
            responder->stop();
        UsbBackend::setShared(nullptr);
    }

    QTemporaryDir folder;
    std::shared_ptr<SimulatedUsbBackend> usb = SimulatedUsbBackend::make();
    std::shared_ptr<test::VeskSimDevice> responder;
    std::shared_ptr<SimulatedUsbDevice> usbDevice;
    std::shared_ptr<TVKUSBPrinter> printer;
};

TEST_F(ProposalOverUSBTest, WiFiSupportedWithoutCableIsOffered) {
    plug(false);
    auto model = makeModel();
    model->viewWillAppear();
    model->viewDidAppear();
    ASSERT_TRUE(test::spinUntil([&] { return model->phase() != Phase::Gathering; }));
    EXPECT_EQ(model->phase(), Phase::Proposal);
    EXPECT_TRUE(model->canContinue());
    EXPECT_TRUE(model->nextStep().wireless);
    EXPECT_FALSE(model->deviceBonjourName().isEmpty()) << "the device's name reaches the configuration";
}

TEST_F(ProposalOverUSBTest, DeviceOnEthernetIsNotOffered) {
    plug(true);
    auto model = makeModel();
    QSignalSpy aside(model.get(), &TVKWirelessSetupProposalModel::stepAsideRequested);
    model->viewDidAppear();
    ASSERT_TRUE(test::spinUntil([&] { return model->phase() != Phase::Gathering; }));
    EXPECT_EQ(model->phase(), Phase::SteppedAside);
    EXPECT_EQ(aside.count(), 1);
    EXPECT_FALSE(model->nextStep().wireless);
}

// A device whose Vesk interface stops answering while the screen asks it ends in the connection
// error alert (Try Again / Cancel) once the gathering deadline has passed, not after the USB
// transport's own time-outs and retries (minutes); shortened deadline here. Ending the enquiry
// (the deadline, or Back while gathering) never freezes the window: the transfer that hangs on the
// device ends on the session's own thread.
TEST_F(ProposalOverUSBTest, SilentDeviceEndsInTheConnectionError) {
    plug(false);
    test::VeskSimDevice::Action silent;
    silent.status = 0;
    silent.count = 1000;
    silent.stall = true;
    responder->setScript(QStringLiteral("/DevMgmt/DiscoveryTree.xml"), QStringLiteral("GET"), {silent});
    responder->setScript(QStringLiteral("/IoMgmt/IoMgmt.xml"), QStringLiteral("GET"), {silent});
    auto model = makeModel();
    model->setGatheringDeadline(std::chrono::seconds(2));
    QSignalSpy alert(model.get(), &TVKWirelessSetupProposalModel::connectionErrorRequested);
    test::MainLoopStallMeter meter;
    model->viewWillAppear();
    model->viewDidAppear();
    ASSERT_TRUE(test::spinUntil([&] { return model->phase() != Phase::Gathering; }, std::chrono::seconds(45)))
        << "still gathering long after the deadline";
    EXPECT_EQ(model->phase(), Phase::ConnectionError);
    EXPECT_EQ(alert.count(), 1);
    EXPECT_FALSE(model->canContinue());
    // The screen leaves with the transfer still hanging on the device.
    model->viewWillBeRemoved();
    model.reset();
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_LT(meter.longestStall(), MaximumStall) << "the window froze while the enquiry was cancelled";
}

// Back while the screen waits for a device that does not answer: the enquiry is dropped at once.
TEST_F(ProposalOverUSBTest, BackWhileGatheringFromASilentDeviceDoesNotFreeze) {
    plug(false);
    test::VeskSimDevice::Action silent;
    silent.status = 0;
    silent.count = 1000;
    silent.stall = true;
    responder->setScript(QStringLiteral("/DevMgmt/DiscoveryTree.xml"), QStringLiteral("GET"), {silent});
    auto model = makeModel();
    QSignalSpy alert(model.get(), &TVKWirelessSetupProposalModel::connectionErrorRequested);
    model->viewWillAppear();
    model->viewDidAppear();
    // The device has the question and sits on it.
    ASSERT_TRUE(
        test::pollUntil([&] { return !responder->recordedRequests().isEmpty(); }, std::chrono::seconds(45)));
    test::MainLoopStallMeter meter;
    model->viewWillBeRemoved();
    model.reset();
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_LT(meter.longestStall(), MaximumStall) << "Back froze the window until the transfer gave up";
    EXPECT_EQ(alert.count(), 0);
}

} // namespace
} // namespace pravon
