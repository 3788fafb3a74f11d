// The IPP-over-USB services resolver on the isolated network's avahi-daemon: services published
// with avahi-publish the way the IPP-over-USB daemon announces a device on loopback ("_ipp._tcp"
// with the serial number in "usb_SER", its eSCL side as "_uscan._tcp" of the same name).
#include "base/core/TVKPlatformProfile.h"
#include "discovery/usb/TVKUSBPrintersManager.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "tests/devicekit/usb/USBTestDevices.h"
#include "tests/discovery/usb/FakeUSBDevice.h"
#include "tests/support/AvahiPublisher.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

struct AvahiAnswer {
    int calls = 0;
    ITVKIPPUSBServiceInfoRef info;
    TVKIPPUSBServicesResolver::CompletionBlock block() {
        return [this](const std::shared_ptr<IVKUSBDevice> &, const ITVKIPPUSBServiceInfoRef &i) {
            ++calls;
            info = i;
        };
    }
};

std::shared_ptr<test::FakeUSBDevice> deviceWithSerial(const QString &serial) {
    auto device = std::make_shared<test::FakeUSBDevice>();
    device->serial = serial;
    return device;
}

TEST(IPPUSBAvahiTest, FindsTheServiceWithAndWithoutItsESCLTwin) {
    TVKPlatformProfile::setOverride(QString());
    test::AvahiPublisher withTwin(QStringLiteral("QZ IPP-USB Twin Test"), QStringLiteral("_ipp._tcp"), 60101,
                                  {QStringLiteral("usb_SER=AVAHITWIN1"), QStringLiteral("UUID=1B2C3D4E-0000-1000-8000-00AA00BB00CC"),
                                   QStringLiteral("Scan=T"), QStringLiteral("Fax=T")});
    test::AvahiPublisher twin(QStringLiteral("QZ IPP-USB Twin Test"), QStringLiteral("_uscan._tcp"), 60101,
                              {QStringLiteral("rs=eSCL")});
    test::AvahiPublisher alone(QStringLiteral("QZ IPP-USB Alone Test"), QStringLiteral("_ipp._tcp"), 60102,
                               {QStringLiteral("usb_SER=AVAHIALONE2"), QStringLiteral("Scan=T")});
    ASSERT_TRUE(withTwin.waitEstablished());
    ASSERT_TRUE(twin.waitEstablished());
    ASSERT_TRUE(alone.waitEstablished());

    const auto resolver = TVKIPPUSBServicesResolver::make();
    AvahiAnswer first, second, missing;
    resolver->sheculeResolveUSBDevice(deviceWithSerial(QStringLiteral("AVAHITWIN1")), 60.0, first.block());
    resolver->sheculeResolveUSBDevice(deviceWithSerial(QStringLiteral("AVAHIALONE2")), 60.0, second.block());
    resolver->sheculeResolveUSBDevice(deviceWithSerial(QStringLiteral("NOTPUBLISHED3")), 3.0, missing.block());
    ASSERT_TRUE(test::spinUntil([&] { return first.calls && second.calls && missing.calls; }, 90s));

    ASSERT_NE(first.info, nullptr);
    EXPECT_EQ(first.info->serviceName(), QStringLiteral("QZ IPP-USB Twin Test"));
    EXPECT_EQ(first.info->serviceType(), QStringLiteral("_ipp._tcp."));
    EXPECT_EQ(first.info->deviceUUIDString(), QStringLiteral("1b2c3d4e-0000-1000-8000-00aa00bb00cc"));
    EXPECT_EQ(first.info->isScanCapable(), std::optional<bool>(true));
    EXPECT_EQ(first.info->isAirFaxCapable(), std::optional<bool>(true));
    EXPECT_EQ(first.info->isESCLSupported(), std::optional<bool>(true));

    ASSERT_NE(second.info, nullptr);
    EXPECT_EQ(second.info->serviceName(), QStringLiteral("QZ IPP-USB Alone Test"));
    EXPECT_EQ(second.info->isESCLSupported(), std::optional<bool>(false));

    EXPECT_EQ(missing.info, nullptr);
    test::spinFor(100ms);
    EXPECT_EQ(first.calls + second.calls + missing.calls, 3);
}

struct AddedPrinters : ITVKUSBPrintersManagerDelegate {
    QList<TVKUSBPrinterRef> added;
    void USBPrintersManagerDidAddPrinter(TVKUSBPrintersManager &, const TVKUSBPrinterRef &p) override { added.append(p); }
    void USBPrintersManagerDidRemovePrinter(TVKUSBPrintersManager &, const TVKUSBPrinterRef &) override {}
};

TEST(IPPUSBAvahiTest, APluggedDeviceBecomesAPrinterWithItsLoopbackService) {
    TVKPlatformProfile::setOverride(QString());
    test::AvahiPublisher service(QStringLiteral("QZ Model 400 USB Avahi Test"), QStringLiteral("_ipp._tcp"), 60103,
                                 {QStringLiteral("usb_SER=AVAHIUSB9"), QStringLiteral("UUID=2C3D4E5F-0000-1000-8000-00AA00BB00DD")});
    ASSERT_TRUE(service.waitEstablished());
    const auto usb = SimulatedUsbBackend::make();
    usb->plug(SimulatedUsbDevice::make(test::multifunctionBlueprint(QStringLiteral("AVAHIUSB9"))));
    const auto manager = TVKUSBPrintersManager::make(std::make_shared<TVKUSBDeviceManager>(usb));
    AddedPrinters delegate;
    manager->setDelegate(&delegate);
    manager->startBrowsing();
    ASSERT_TRUE(test::spinUntil([&] { return !delegate.added.isEmpty(); }, 60s));
    const TVKUSBPrinterRef printer = delegate.added.first();
    ASSERT_NE(printer->IPPUSBServiceInfo(), nullptr);
    EXPECT_EQ(printer->airPrintServiceName(), QStringLiteral("QZ Model 400 USB Avahi Test"));
    EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeAirPrint),
              QStringLiteral("ippusb://QZ%20Model%20400%20USB%20Avahi%20Test._ipp._tcp.local./"
                             "?uuid=2c3d4e5f-0000-1000-8000-00aa00bb00dd"));
    EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeMakersDriver),
              QStringLiteral("usb://QZ/QZ%20Model%20400?serial=AVAHIUSB9"));
    manager->setDelegate(nullptr);
    manager->stopBrowsing();
}

} // namespace
} // namespace pravon
