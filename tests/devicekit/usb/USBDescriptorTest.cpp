// The descriptor value classes, the configuration walk and what VKUSBDeviceInfo reads from a
// simulated device: strings, device IDs, the IPP-over-USB class descriptor, retries and refusals.
#include "devicekit/usb/VKUSBConfigurationDescriptor.h"
#include "devicekit/usb/VKUSBDeviceInfo.h"
#include "platform/usb/SimulatedUsbDeviceHandle.h"
#include "tests/devicekit/usb/USBTestDevices.h"
#include "tests/support/RecordingProgramLogger.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::configurationWith;
using test::endpointBytes;
using test::interfaceBytes;

// One walk over raw bytes. When made is false the walk is expected to return nothing, and
// interfaces is then left empty and not compared.
struct WalkCase {
    const char *name;
    QByteArray bytes;
    bool made;
    QStringList interfaces; // "number/alternate c-s-p eN" per interface descriptor
};

// Flattens the parsed interfaces into strings in the order the walk stored them, so a single list
// comparison checks number, alternate, class triple, endpoint count and order together, and an
// extra or missing interface fails it too.
QStringList summary(const VKUSBConfigurationDescriptor &d) {
    QStringList out;
    for (const auto &i : d.interfaces)
        out << QStringLiteral("%1/%2 %3 e%4")
                   .arg(i->interfaceNumber)
                   .arg(i->alternateSetting)
                   .arg(i->interfaceIdentifier())
                   .arg(i->endpoints.size());
    return out;
}

TEST(USBConfigurationWalk, Table) {
    // Length 5, type 0x21, three bytes of payload. The walk must step over it by its own length;
    // the endpoint placed after it still has to be counted for interface 0, hence "e1" in that
    // case.
    const QByteArray classSpecific = QByteArray::fromHex("0521aabbcc");
    // The second argument of configurationWith sets wTotalLength apart from the real size. With 9
    // + 9 + 5 = 23, the header and the first interface fit, but the second interface has just 5 of
    // its 9 bytes in range. Lengths 0 and 1 must end the walk, since a descriptor needs at least
    // its length and type bytes and a length of 0 would never move it forward. What was read
    // before the stop is kept, so a length of 1 right after the header still gives a
    // configuration, with no interfaces.
    const WalkCase cases[] = {
        {"alternates are their own elements, endpoints follow their interface",
         configurationWith(interfaceBytes(0, 0, 7, 1, 2, 2) + endpointBytes(0x01) + endpointBytes(0x81) +
                           interfaceBytes(0, 1, 7, 1, 4, 2) + endpointBytes(0x02) + endpointBytes(0x82)),
         true,
         {"0/0 7-1-2 e2", "0/1 7-1-4 e2"}},
        {"class-specific descriptors are skipped",
         configurationWith(interfaceBytes(0, 0, 7, 1, 4) + classSpecific + endpointBytes(0x81)),
         true,
         {"0/0 7-1-4 e1"}},
        {"an endpoint before any interface is dropped",
         configurationWith(endpointBytes(0x81) + interfaceBytes(1, 0, 255, 1, 2)),
         true,
         {"1/0 255-1-2 e0"}},
        {"a zero length stops the walk",
         configurationWith(interfaceBytes(0, 0, 7, 1, 2) + QByteArray(1, '\0') + QByteArray(8, '\x09') +
                           interfaceBytes(1, 0, 7, 1, 4)),
         true,
         {"0/0 7-1-2 e0"}},
        {"a descriptor running past wTotalLength stops the walk",
         configurationWith(interfaceBytes(0, 0, 7, 1, 2) + interfaceBytes(1, 0, 7, 1, 4), 9 + 9 + 5),
         true,
         {"0/0 7-1-2 e0"}},
        {"wTotalLength beyond the bytes: only the bytes are walked",
         configurationWith(interfaceBytes(0, 0, 7, 1, 2), 4000),
         true,
         {"0/0 7-1-2 e0"}},
        {"short interface and endpoint descriptors are not read as such",
         configurationWith(QByteArray::fromHex("0504000107") + interfaceBytes(2, 0, 7, 1, 2) +
                           QByteArray::fromHex("04058100")),
         true,
         {"2/0 7-1-2 e0"}},
        {"a length of 1 stops the walk",
         configurationWith(QByteArray::fromHex("01") + interfaceBytes(0, 0, 7, 1, 2)),
         true,
         {}},
        {"eight bytes make no configuration", QByteArray::fromHex("0902080001010000"), false, {}},
    };
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = VKUSBConfigurationDescriptor::descriptorWithRawData(c.bytes);
        // A mismatch here ends the whole test, so later rows don't run. The null check after it is
        // for the eight-byte row, where a null result is the expected one and there is nothing to
        // summarise.
        ASSERT_EQ(bool(d), c.made);
        if (d) {
            EXPECT_EQ(summary(*d), c.interfaces);
        }
    }
}

// A simulated device attached without a backend, for the class functions.
struct DeviceFixture {
    std::shared_ptr<SimulatedUsbDevice> device;
    std::shared_ptr<SimulatedUsbDeviceHandle> handle;
    // The blueprint comes in by value and is moved into the device, so a caller can go on using or
    // changing its own copy. The device has to be marked attached before the class functions are
    // called on the handle.
    explicit DeviceFixture(SimulatedUsbDevice::Blueprint blueprint = test::multifunctionBlueprint()) {
        device = SimulatedUsbDevice::make(std::move(blueprint));
        device->setAttached(true);
        handle = std::make_shared<SimulatedUsbDeviceHandle>(device, 1);
    }
    // Answers requests of one kind with fixed bytes.
    void answer(std::uint8_t requestType, std::uint16_t valueHigh, QByteArray bytes) {
        // The lambda copies its arguments, so the script stays usable after the caller's byte
        // array is gone. A request of another kind gets nullopt instead of the fixed bytes.
        device->setControlScript(
            [=](const UsbControlSetup &s) -> std::optional<SimulatedUsbDevice::ControlAnswer> {
                // For standard requests (0x80) the high byte of wValue is the descriptor type:
                // string 7 is asked with 0x0307, which matches valueHigh 3. For the device ID
                // request (0xA1) wValue holds a configuration index and no type, so valueHigh is
                // ignored there.
                if (s.requestType == requestType && (requestType == 0xA1 || (s.value >> 8) == valueHigh))
                    return SimulatedUsbDevice::ControlAnswer{UsbStatus::Success, bytes};
                return std::nullopt;
            });
    }
};

TEST(USBDeviceInfo, ReadsTheMultifunctionDevice) {
    DeviceFixture f;
    const auto info = VKUSBDeviceInfo::deviceInfoForInterface(f.handle);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->serialNumber(), QStringLiteral("QZSN0001"));
    EXPECT_EQ(info->productName(), QStringLiteral("QZ Model 400 MFP"));
    EXPECT_EQ(info->manufacturer(), QStringLiteral("QZ"));
    EXPECT_EQ(info->productID(), 0x0421);
    EXPECT_EQ(info->locationID(), 0x01100000u);
    EXPECT_EQ(info->stringDescriptors().value(4), QStringLiteral("Vesk"));
    // The two alternates of interface 0 are the ones with a device ID. The vendor-specific
    // interface (class 255) must not add a key.
    EXPECT_EQ(info->deviceIDs().keys(), (QStringList{"7-1-2", "7-1-4"}));
    // The device counts the two length bytes, as IEEE 1284 does: the string is what follows
    // them, nothing added.
    EXPECT_EQ(info->deviceIDs().value("7-1-4"), QString::fromLatin1(test::kVeskDeviceID));
    EXPECT_TRUE(info->isQZDevice());
    EXPECT_TRUE(info->isPrintCapable());
    EXPECT_TRUE(info->isAirPrintCapable());
    EXPECT_FALSE(info->isScanCapable());
    EXPECT_FALSE(info->deviceInfoDescriptor());
    // The first descriptor is interface 0, alternate 0. The result counts that descriptor as well
    // as alternate 1, hence 2.
    EXPECT_EQ(info->alternateInterfacesForDescriptor(info->interfaceDescriptors().first()).size(), 2);

    // Configuration value 1 asks with index 0; interface 0 in alternates 0 and 1 asks twice.
    QList<std::uint16_t> deviceIDIndexes;
    for (const UsbControlSetup &s : f.device->controlRequests())
        if (s.requestType == 0xA1) {
            EXPECT_EQ(s.value, 0);
            deviceIDIndexes << s.index;
        }
    // wIndex carries the interface number in the high byte and the alternate in the low byte, so
    // interface 0, alternate 1 is 0x0001. The exact list also shows that nothing is asked twice
    // and that the class 255 interface is not asked for an ID.
    EXPECT_EQ(deviceIDIndexes, (QList<std::uint16_t>{0x0000, 0x0001}));
}

TEST(USBDeviceInfo, OtherVendorsAndUnreadableConfigurationsMakeNoInformation) {
    auto other = test::multifunctionBlueprint();
    // The sum is an int, so it is cast back to the 16 bits a vendor ID has.
    other.vendorID = std::uint16_t(VKUSBConstatns::QZVendorID() + 1);
    EXPECT_FALSE(VKUSBDeviceInfo::deviceInfoForInterface(DeviceFixture(other).handle));

    // Installed after the other-vendor check, so the lines counted below can't come from that
    // device.
    test::ScopedProgramLogger log;
    DeviceFixture broken;
    broken.device->setControlScript(
        [](const UsbControlSetup &s) -> std::optional<SimulatedUsbDevice::ControlAnswer> {
            // Type 2 is the configuration descriptor. Other requests get nullopt, so the device
            // fails at its configuration and not at an earlier descriptor.
            if ((s.value >> 8) == 2)
                return SimulatedUsbDevice::ControlAnswer{UsbStatus::NotResponding, {}};
            return std::nullopt;
        });
    EXPECT_FALSE(VKUSBDeviceInfo::deviceInfoForInterface(broken.handle));
    EXPECT_FALSE(VKUSBDeviceInfo::deviceInfoForInterface(nullptr));
    // The failed request's status is logged by its number and its name.
    const QString named =
        QStringLiteral("{err=%1 (NotResponding)").arg(usbStatusCode(UsbStatus::NotResponding));
    int namedLines = 0;
    // Adds 1 for a line that holds the text. The check below asks for at least one such line, so
    // logging each failed attempt would not break it.
    for (const auto &[level, line] : log->lines())
        namedLines += line.contains(named);
    EXPECT_GE(namedLines, 1) << named.toStdString();
}

// A device whose node this user may not open: every open fails with NotPermitted, as libusb's
// access error maps.
class UnopenableDevice : public IUsbDevice {
public:
    std::uint32_t service() const override { return 1; }
    UsbStatus open() override { return UsbStatus::NotPermitted; }
    UsbStatus close() override { return UsbStatus::Success; }
    // The count is written even on refusal, so a caller that looks at it after a failure doesn't
    // read an unset value.
    UsbStatus deviceRequest(const UsbControlSetup &, void *, std::uint32_t *transferred) override {
        *transferred = 0;
        return UsbStatus::NotPermitted;
    }
    // Succeeds on purpose, as does locationID: the refusal the test sees then comes from open() or
    // a request, not from these calls.
    UsbStatus configuration(std::uint8_t *value) override {
        *value = 1;
        return UsbStatus::Success;
    }
    UsbStatus locationID(std::uint32_t *location) override {
        *location = 0x01100000;
        return UsbStatus::Success;
    }
    UsbStatus interfaces(const UsbInterfaceRequest &, std::vector<IUsbInterfaceRef> *found) override {
        found->clear();
        return UsbStatus::NotPermitted;
    }
};

TEST(USBDeviceInfo, ADeviceThisUserMayNotOpenIsNamedSoInTheUsersLog) {
    test::ScopedProgramLogger log;
    const auto device = std::make_shared<UnopenableDevice>();
    // Starts as Success, so the NotPermitted expected below can only be there if the call wrote
    // it.
    UsbStatus status = UsbStatus::Success;
    EXPECT_FALSE(VKUSBDeviceInfo::deviceDescriptorForDevice(*device, &status));
    EXPECT_EQ(status, UsbStatus::NotPermitted);

    EXPECT_FALSE(VKUSBDeviceInfo::deviceInfoForInterface(device));
    // A line of its own at a level the user's log keeps (6 and below), not "another vendor's
    // device" at the debugging level.
    int permissionLines = 0;
    for (const auto &[level, line] : log->lines()) {
        if (line.contains(QStringLiteral("No permission to open the USB device"))) {
            EXPECT_LE(level, 6u) << line.toStdString();
            ++permissionLines;
        }
        EXPECT_FALSE(line.contains(QStringLiteral("Skipping non-QZ device"))) << line.toStdString();
    }
    // The logger covers both calls above, the descriptor read and the full information read.
    // Between them the user must get exactly one permission line.
    EXPECT_EQ(permissionLines, 1);
}

// A null expected value covers two outcomes that status tells apart: Success means the device
// answered but has no usable ID, InternalError means the answer was refused as malformed.
struct DeviceIDCase {
    const char *name;
    QByteArray answer;
    std::optional<QString> expected;
    QList<std::uint16_t> lengths; // wLength of each request made
    UsbStatus status;
};

TEST(USBDeviceInfo, DeviceIDAnswers) {
    // 28 bytes, because the length 0x001E (30) in the cases counts the two length bytes as well.
    const QByteArray thirty(28, 'A');
    // 598 bytes plus the two length bytes make 600 (0x0258). The case appends "CD", so 600 bytes
    // follow the length and the whole answer is 602, the size of the second request.
    const QByteArray long600(598, 'B');
    // The same length 30 is read two ways, judged by what arrived. With 30 bytes in total it
    // counts itself and 28 are text; with 32 it doesn't and 30 are text. In the padded case 30 +
    // 482 = 512 bytes arrive, but the two bytes past the 30th are zero, so the text is again 28
    // bytes. For 0xFFFF and 0xFFFE, adding 2 passes 65535, the largest wLength, and would wrap to
    // 1 and 0; the single 512 in their lengths shows that no second request is made.
    const DeviceIDCase cases[] = {
        {"length 0x001E counting its own two bytes: the 28 bytes after them, nothing zero-filled",
         QByteArray::fromHex("001e") + thirty,
         QString::fromLatin1(thirty),
         {512},
         UsbStatus::Success},
        {"length 0x001E not counting its two bytes: the thirty bytes after them",
         QByteArray::fromHex("001e") + thirty + "YZ",
         QString::fromLatin1(thirty + "YZ"),
         {512},
         UsbStatus::Success},
        {"a length beyond the bytes received is refused, not filled with zeros",
         QByteArray::fromHex("0040") + "MFG:QZ;MDL:Model 400;",
         std::nullopt,
         {512},
         UsbStatus::InternalError},
        {"a length beyond the bytes of the second, larger answer is refused too",
         QByteArray::fromHex("0258") + "MFG:QZ;",
         std::nullopt,
         {512, 602},
         UsbStatus::InternalError},
        {"length 600: asked again with a 602-byte buffer",
         QByteArray::fromHex("0258") + long600 + "CD",
         QString::fromLatin1(long600 + "CD"),
         {512, 602},
         UsbStatus::Success},
        {"a length whose answer cannot fit a request is refused, not wrapped",
         QByteArray::fromHex("ffff") + "MFG:QZ;",
         std::nullopt,
         {512},
         UsbStatus::InternalError},
        {"0xFFFE is refused as well",
         QByteArray::fromHex("fffe"),
         std::nullopt,
         {512},
         UsbStatus::InternalError},
        {"a byte above 127 gives no device ID",
         QByteArray::fromHex("0006") + "MF\xC9:",
         std::nullopt,
         {512},
         UsbStatus::Success},
        {"length 0 gives no device ID", QByteArray::fromHex("0000"), std::nullopt, {512}, UsbStatus::Success},
        {"length 0x001E counting its own two bytes, the answer padded with zeros to the length asked for: "
         "the 28 bytes, no zeros",
         QByteArray::fromHex("001e") + thirty + QByteArray(482, '\0'),
         QString::fromLatin1(thirty),
         {512},
         UsbStatus::Success},
    };
    for (const DeviceIDCase &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFixture f;
        f.answer(0xA1, 0, c.answer);
        // A default-constructed descriptor is enough, since the script answers a 0xA1 request
        // whatever its index.
        VKUSBInterfaceDescriptor interface;
        UsbStatus status = UsbStatus::GeneralError;
        // Compares optionals, so an empty string would not pass where no ID is expected.
        EXPECT_EQ(VKUSBDeviceInfo::deviceIDStringForDevice(*f.handle, 0, interface, &status), c.expected);
        EXPECT_EQ(status, c.status);
        QList<std::uint16_t> lengths;
        // The requests are not filtered by kind, so an extra request of another type would also
        // show up as a wrong list.
        for (const UsbControlSetup &s : f.device->controlRequests())
            lengths << s.length;
        EXPECT_EQ(lengths, c.lengths);
    }
}

struct StringCase {
    const char *name;
    QByteArray answer;
    std::optional<QString> expected;
    UsbStatus status;
};

TEST(USBDeviceInfo, StringDescriptors) {
    // Text starts after the two header bytes as little-endian UTF-16: 4100 4200 0000 gives A, B
    // and a zero unit that is dropped. In the second case bLength 4 covers just the A, yet ABC is
    // expected because the bytes received set the length. bLength still matters in one way: 0 is
    // refused. A string of zeros is no error, merely no string.
    const StringCase cases[] = {
        {"trailing zero code units are dropped", QByteArray::fromHex("0603410042000000"),
         QStringLiteral("AB"), UsbStatus::Success},
        {"bLength is not used for the length", QByteArray::fromHex("0403410042004300"), QStringLiteral("ABC"),
         UsbStatus::Success},
        {"all zero: no string", QByteArray::fromHex("060300000000"), std::nullopt, UsbStatus::Success},
        {"descriptor type 2", QByteArray::fromHex("0602410042000000"), std::nullopt,
         UsbStatus::InternalError},
        {"bLength 0", QByteArray::fromHex("0003410042000000"), std::nullopt, UsbStatus::InternalError},
        {"fewer than 4 bytes", QByteArray::fromHex("030341"), std::nullopt, UsbStatus::InternalError},
    };
    for (const StringCase &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFixture f;
        f.answer(0x80, 3, c.answer);
        UsbStatus status = UsbStatus::GeneralError;
        EXPECT_EQ(VKUSBDeviceInfo::stringDescriptorForDevice(*f.handle, 7, &status), c.expected);
        EXPECT_EQ(status, c.status);
    }
    DeviceFixture f;
    UsbStatus status = UsbStatus::GeneralError;
    // Index 0 is how USB descriptors say that there is no string. That is answered without asking
    // the device, and as a success.
    EXPECT_FALSE(VKUSBDeviceInfo::stringDescriptorForDevice(*f.handle, 0, &status));
    EXPECT_EQ(status, UsbStatus::Success);
    EXPECT_TRUE(f.device->controlRequests().empty());
}

TEST(USBDeviceInfo, IPPOverUSBClassDescriptor) {
    // In the full form the ninth byte, 05, is the version string index. The draft form also has a
    // ninth byte, 09, but it must not be taken for an index, so 0 is expected. The other two are
    // refused: one claims 10 bytes when 8 arrived, the other is complete at 7 bytes but too short
    // for either form.
    struct Case {
        const char *name;
        QByteArray answer;
        bool made;
        int versionIndex;
        bool scan, fax, airPrint;
    } cases[] = {
        {"full form", QByteArray::fromHex("0a21010001061600 0506"), true, 5, true, true, true},
        {"draft form of 9 bytes: string indexes 0", QByteArray::fromHex("092101000106020009"), true, 0, true,
         false, false},
        {"bLength 10 but 8 bytes arrived", QByteArray::fromHex("0a21010001061600"), false, 0, false, false,
         false},
        {"bLength 7", QByteArray::fromHex("07210100010616"), false, 0, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFixture f;
        f.answer(0x80, 0x21, c.answer);
        // Passes null for the status, which this function must accept from callers that don't need
        // the reason.
        const auto d = VKUSBDeviceInfo::deviceInfoDescriptorFordevice(*f.handle, nullptr);
        ASSERT_EQ(bool(d), c.made);
        if (!d)
            continue;
        EXPECT_EQ(d->IPPVersionDescriptor, c.versionIndex);
        EXPECT_EQ(d->isScanCapable(), c.scan);
        EXPECT_EQ(d->isFaxCapable(), c.fax);
        EXPECT_EQ(d->isAirPrintCapable(), c.airPrint);
    }
}

TEST(USBDeviceInfo, ConfigurationReads) {
    // 700 bytes: a second request with a 700-byte buffer.
    QByteArray body = interfaceBytes(0, 0, 7, 1, 2);
    // A descriptor's length is a single byte, so the filling is split into pieces of at most 255:
    // 9 (header) + 9 (interface) + 255 + 255 + 172 = 700.
    for (int length : {255, 255, 172}) {
        QByteArray classSpecific(length, '\x01');
        classSpecific[0] = char(length);
        classSpecific[1] = char(0x24);
        body += classSpecific;
    }
    auto blueprint = test::multifunctionBlueprint();
    blueprint.rawConfiguration = configurationWith(body);
    ASSERT_EQ(blueprint.rawConfiguration->size(), 700);
    DeviceFixture f(blueprint);
    UsbStatus status = UsbStatus::GeneralError;
    const auto d = VKUSBDeviceInfo::configurationDescriptorForDevice(*f.handle, &status);
    ASSERT_TRUE(d);
    EXPECT_EQ(status, UsbStatus::Success);
    QList<std::uint16_t> lengths;
    for (const UsbControlSetup &s : f.device->controlRequests())
        lengths << s.length;
    // The first request uses a fixed 512 bytes. Its header gives wTotalLength 700, which is more
    // than that, so the second asks for exactly 700.
    EXPECT_EQ(lengths, (QList<std::uint16_t>{512, 700}));

    // Fewer bytes than wTotalLength: internal error.
    auto shortBlueprint = test::multifunctionBlueprint();
    // The bytes are 9 + 9 = 18 while the header claims 40. The walk alone accepts such data, as
    // the table above shows; reading it from a device does not.
    shortBlueprint.rawConfiguration = configurationWith(interfaceBytes(0, 0, 7, 1, 2), 40);
    DeviceFixture g(shortBlueprint);
    EXPECT_FALSE(VKUSBDeviceInfo::configurationDescriptorForDevice(*g.handle, &status));
    EXPECT_EQ(status, UsbStatus::InternalError);
}

} // namespace
} // namespace pravon
