// The IPP-over-USB services resolver on the isolated network's avahi-daemon: services published
// with avahi-publish the way the IPP-over-USB daemon announces a device on loopback ("_ipp._tcp"
// with the serial number in "usb_SER", its eSCL side as "_uscan._tcp" of the same name).
#include "base/core/TVKPlatformProfile.h"
#include "discovery/usb/TVKIPPUSBServicesResolver.h"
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

} // namespace
} // namespace pravon
