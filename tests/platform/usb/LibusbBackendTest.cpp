// The libusb backend against devices that umockdev presents (sysfs attributes and descriptors,
// see devices.umockdev): the watch with the vendor filter reports the attached device during
// monitor(), and the device's configuration, location, interfaces and pipes come from its
// descriptors. Opening devices and transfers need a real device.
#include "platform/usb/LibusbBackend.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

TEST(LibusbBackend, ReportsTheVendorsAttachedDevicesWithTheirDescriptors) {
    auto backend = LibusbBackend::make();
    std::vector<IUsbDeviceRef> added;
    UsbStatus status = UsbStatus::GeneralError;
    auto monitor = backend->monitor(
        0x2F3C, [&](const IUsbDeviceRef &device) { added.push_back(device); }, [](std::uint32_t) {}, &status);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(status, UsbStatus::Success);
    ASSERT_EQ(added.size(), 1u); // the other vendor's printer is not reported
    IUsbDevice &device = *added[0];
    EXPECT_NE(device.service(), 0u);

    std::uint8_t configuration = 0;
    ASSERT_EQ(device.configuration(&configuration), UsbStatus::Success);
    EXPECT_EQ(configuration, 1);
    std::uint32_t location = 0;
    ASSERT_EQ(device.locationID(&location), UsbStatus::Success);
    EXPECT_EQ(location, 0x01230000u); // bus 1, ports 2 and 3

    // Interfaces are listed under their current (first) alternate's triple.
    std::vector<IUsbInterfaceRef> found;
    ASSERT_EQ(device.interfaces({7, 1, 4, UsbInterfaceRequest::DontCare}, &found), UsbStatus::Success);
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(device.interfaces({7, 1, 2, UsbInterfaceRequest::DontCare}, &found), UsbStatus::Success);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->interfaceNumber(), 0);
    ASSERT_EQ(device.interfaces({}, &found), UsbStatus::Success);
    ASSERT_EQ(found.size(), 2u);
    IUsbInterface &vesk = *found[1];
    EXPECT_EQ(vesk.interfaceNumber(), 1);
    EXPECT_EQ(vesk.interfaceClass(), 0xFF);
    std::uint16_t vendor = 0;
    ASSERT_EQ(vesk.deviceVendor(&vendor), UsbStatus::Success);
    EXPECT_EQ(vendor, 0x2F3C);
    std::uint8_t pipes = 0;
    ASSERT_EQ(vesk.numberOfPipes(&pipes), UsbStatus::Success);
    ASSERT_EQ(pipes, 2);
    UsbPipeProperties out, in;
    ASSERT_EQ(vesk.pipeProperties(1, &out), UsbStatus::Success);
    ASSERT_EQ(vesk.pipeProperties(2, &in), UsbStatus::Success);
    EXPECT_EQ(out.direction, UsbDirection::Out);
    EXPECT_EQ(in.direction, UsbDirection::In);
    EXPECT_EQ(in.transferType, UsbTransferType::Bulk);
    EXPECT_EQ(in.maxPacketSize, 512);
}

TEST(LibusbBackend, StatusesOfLibusbErrors) {
    struct Case {
        int error;
        UsbStatus status;
    } cases[] = {{0, UsbStatus::Success},           {-4, UsbStatus::NoDevice},       {-6, UsbStatus::ExclusiveAccess},
                 {-3, UsbStatus::ExclusiveAccess}, {-7, UsbStatus::Timeout},        {-9, UsbStatus::PipeStalled},
                 {-1, UsbStatus::NotResponding},   {-99, UsbStatus::GeneralError}};
    for (const Case &c : cases)
        EXPECT_EQ(LibusbBackend::statusForError(c.error), c.status) << c.error;
}

} // namespace
} // namespace pravon
