/*
 * Reads what describes one USB device through control requests and answers later questions from
 * the stored copy. deviceInfoForInterface sets the order: the device descriptor first, because its
 * vendor ID decides whether to go on and its string indexes are needed later, then the current
 * configuration, strings, printer device IDs and the class descriptor. A failure in the first two
 * ends the read; later ones only leave gaps. The lock is taken per request, so the whole sequence
 * is not atomic. The const methods send no requests.
 */
#include "devicekit/usb/VKUSBDeviceInfo.h"

#include "devicekit/runloop/VKLog.h"
#include "devicekit/usb/VKUSBConstatns.h"

#include <algorithm>
#include <mutex>

namespace pravon {

namespace {

// Every control request of the process, to every device, one at a time.
std::mutex &deviceRequestLock() {
    static std::mutex lock;
    return lock;
}

QString code(UsbStatus status) {
    return usbStatusText(status);
}

// Callers may pass null when the result alone tells them enough.
void store(UsbStatus *returnValue, UsbStatus status) {
    if (returnValue)
        *returnValue = status;
}

// Builds a GET_DESCRIPTOR request: 0x80 is device to host, standard, to the device, and 6 is the
// request code. The high byte of value is the descriptor type and the low byte its index, so
// 0x0302 asks for string 2.
UsbControlSetup standardRequest(std::uint16_t value, std::uint16_t index, std::uint16_t length) {
    return UsbControlSetup{0x80, 6, value, index, length};
}

} // namespace

// The device descriptor and the configuration must not be null, because the accessors dereference
// them untested. The class descriptor may be null.
VKUSBDeviceInfo::VKUSBDeviceInfo(std::optional<std::uint32_t> locationID,
                                 std::shared_ptr<VKUSBDeviceDescriptor> deviceDescriptor,
                                 std::shared_ptr<VKUSBConfigurationDescriptor> configurationDescriptor,
                                 std::shared_ptr<VKUSBDeviceInfoDescriptor> deviceInfoDescriptor,
                                 QMap<std::uint8_t, QString> stringDescriptors,
                                 QMap<QString, QString> deviceIDs)
    : locationID_(locationID), deviceDescriptor_(std::move(deviceDescriptor)),
      configuration_(std::move(configurationDescriptor)), infoDescriptor_(std::move(deviceInfoDescriptor)),
      strings_(std::move(stringDescriptors)), deviceIDs_(std::move(deviceIDs)) {}

UsbStatus VKUSBDeviceInfo::deviceRequest(IUsbDevice &device, const UsbControlSetup &setup, void *buffer,
                                         std::uint32_t *transferred) {
    // Held until after close, so that one request cannot close the device under another. The mutex
    // is not recursive: the device's open, request and close must not lead back here on the same
    // thread.
    std::lock_guard lock(deviceRequestLock());
    *transferred = 0;
    // A device that cannot be opened answers the general error, except one this user may not
    // open: that one keeps its own status, so that the reader can say why the device is missing.
    if (const UsbStatus opened = device.open(); opened != UsbStatus::Success)
        return opened == UsbStatus::NotPermitted ? opened : UsbStatus::GeneralError;
    // Callers see the status of the request itself; the result of close is dropped, so a failed
    // close does not discard data already read.
    const UsbStatus status = device.deviceRequest(setup, buffer, transferred);
    (void)device.close();
    return status;
}

std::shared_ptr<VKUSBDeviceDescriptor> VKUSBDeviceInfo::deviceDescriptorForDevice(IUsbDevice &device,
                                                                                  UsbStatus *returnValue) {
    // After a short but successful answer the tail stays zero, and those fields decode as 0.
    QByteArray buffer(18, '\0');
    std::uint32_t transferred = 0;
    const UsbStatus status =
        deviceRequest(device, standardRequest(0x0100, 0, 18), buffer.data(), &transferred);
    store(returnValue, status);
    if (status != UsbStatus::Success) {
        VKLog(LogLevel::Error, "[VKUSBDeviceInfo] - Unable to retrieve device descriptor {err=%@}",
              code(status));
        return nullptr;
    }
    return VKUSBDeviceDescriptor::initWithIOKitDescriptor(buffer);
}

std::optional<QByteArray> VKUSBDeviceInfo::configurationDescriptorDataForDevice(IUsbDevice &device,
                                                                                std::uint8_t index,
                                                                                UsbStatus *returnValue) {
    // Two requests at most: the first asks for 512 bytes, and if the declared total is larger, the
    // second asks for exactly that. Bytes 2C 03 at offset 2 give 0x032C, so the second request
    // asks for 812 bytes.
    QByteArray buffer(512, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::uint32_t transferred = 0;
        const UsbStatus status = deviceRequest(
            device, standardRequest(std::uint16_t(0x0200 + index), 0, std::uint16_t(buffer.size())),
            buffer.data(), &transferred);
        store(returnValue, status);
        if (status != UsbStatus::Success) {
            VKLog(LogLevel::Error,
                  "[VKUSBDeviceInfo] - Unable to retrieve configuration by index. DeviceRequest failed "
                  "{err=%@, "
                  "attempt=%zd}",
                  code(status), qsizetype(attempt));
            return std::nullopt;
        }
        // The total length of the configuration with its interfaces and endpoints, low byte first.
        // The casts matter where char is signed: a byte such as 0xF0 would otherwise sign-extend
        // and spoil the sum.
        const qsizetype total = std::uint8_t(buffer[2]) | (std::uint8_t(buffer[3]) << 8);
        if (total > buffer.size()) {
            // A total that grew again is not chased further. The stored status is still Success
            // here, so callers must test the optional too.
            if (attempt == 1)
                return std::nullopt;
            buffer = QByteArray(total, '\0');
            continue;
        }
        // The device sent less than it announced. InternalError replaces the Success stored above,
        // and the zero padding is not passed on as descriptors.
        if (qsizetype(transferred) < total) {
            VKLog(LogLevel::Error,
                  "[VKUSBDeviceInfo] - Unable to retrieve configuration by index. Retrieved not whole data. "
                  "{expected: %d, retrieved: %d}",
                  int(total), int(transferred));
            store(returnValue, UsbStatus::InternalError);
            return std::nullopt;
        }
        buffer.truncate(total);
        return buffer;
    }
    return std::nullopt;
}

std::shared_ptr<VKUSBConfigurationDescriptor>
VKUSBDeviceInfo::configurationDescriptorForDevice(IUsbDevice &device, UsbStatus *returnValue) {
    std::uint8_t value = 0;
    const UsbStatus status = device.configuration(&value);
    if (status != UsbStatus::Success) {
        VKLog(LogLevel::Error,
              "[VKUSBConfigurationDescriptor] - Current configuration  obtain failed. Unable to retrieve "
              "configuration descriptor {err=%@}",
              code(status));
        store(returnValue, status);
        return nullptr;
    }
    // The descriptor request takes a zero-based index, while configuration values are taken to
    // count from 1: value 3 gives index 2. Value 0, an unconfigured device, gives index 0 too
    // instead of wrapping to 255.
    const std::uint8_t index = value == 0 ? 0 : std::uint8_t(value - 1);
    UsbStatus readStatus = UsbStatus::Success;
    const auto data = configurationDescriptorDataForDevice(device, index, &readStatus);
    store(returnValue, readStatus);
    if (readStatus != UsbStatus::Success) {
        VKLog(LogLevel::Error,
              "[VKUSBConfigurationDescriptor] Failed. to retrieve  configuration descriptor {err=%@}",
              code(readStatus));
        return nullptr;
    }
    // Reached with a Success status when the declared total outgrew both attempts.
    if (!data)
        return nullptr;
    return VKUSBConfigurationDescriptor::descriptorWithRawData(*data);
}

std::optional<QString> VKUSBDeviceInfo::stringDescriptorForDevice(IUsbDevice &device, std::uint8_t index,
                                                                  UsbStatus *returnValue) {
    // In USB, index 0 means that no string is named, and string descriptor 0 is the language
    // table. Nothing is requested, and the status is Success because nothing failed.
    if (index == 0) {
        store(returnValue, UsbStatus::Success);
        return std::nullopt;
    }
    QByteArray buffer(512, '\0');
    std::uint32_t received = 0;
    // Descriptor type 3, with 0x0409 (US English) as the only language tried.
    const UsbStatus status = deviceRequest(
        device, standardRequest(std::uint16_t(0x0300 + index), 0x0409, 512), buffer.data(), &received);
    store(returnValue, status);
    if (status != UsbStatus::Success) {
        VKLog(LogLevel::Error, "[VKUSBDeviceInfo] - Failed to retrieve string descriptor {err=%@}",
              code(status));
        return std::nullopt;
    }
    // Two header bytes and one UTF-16 unit make the minimum of 4, so a header without text is
    // refused as well. The upper bound keeps the loop below, which runs to the received count,
    // inside the buffer.
    if (received < 4 || received > 512 || buffer[1] != 3 || buffer[0] == 0) {
        store(returnValue, UsbStatus::InternalError);
        VKLog(LogLevel::Error, "[VKUSBDeviceInfo] Failed to retrieve string descriptor - incorrect data");
        return std::nullopt;
    }
    QList<char16_t> units;
    // UTF-16 text, low byte first, after the header. The condition drops an odd last byte: with 7
    // bytes received, i takes 2 and 4 and gives two units.
    for (std::uint32_t i = 2; i + 1 < received; i += 2)
        units.append(char16_t(std::uint8_t(buffer[i]) | (std::uint8_t(buffer[i + 1]) << 8)));
    // Strips zero padding; text of nothing but zeros becomes no string, with the status still
    // Success.
    while (!units.isEmpty() && units.last() == 0)
        units.removeLast();
    if (units.isEmpty())
        return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(units.constData()), units.size());
}

std::shared_ptr<VKUSBDeviceInfoDescriptor>
VKUSBDeviceInfo::deviceInfoDescriptorFordevice(IUsbDevice &device, UsbStatus *returnValue) {
    QByteArray buffer(10, '\0');
    std::uint32_t received = 0;
    const UsbStatus status = deviceRequest(device, standardRequest(0x2100, 0, 10), buffer.data(), &received);
    store(returnValue, status);
    if (status != UsbStatus::Success) {
        VKLog(LogLevel::Error, "[VKUSBDeviceInfo] Unable to retrieve device request {err=%@}", code(status));
        return nullptr;
    }
    // The descriptor's own length selects the form and must equal the count received. A length of
    // 9 with 10 bytes received fits neither form and gives null, although the status stays
    // Success.
    const std::uint32_t length = std::uint8_t(buffer[0]);
    if (length >= 10 && received == length) {
        auto d = VKUSBDeviceInfoDescriptor::initWithIOKitDescriptor(buffer);
        VKLog(LogLevel::Debug,
              "[VKUSBDeviceInfo] - Got extended device descriptor: bCapabilitiesType: %d, "
              "bCapabilitiesLength: %d, "
              "wBasicCapabilities: %d, iIPPVersionsSupported: %d, iIPPPrinterUUID: %d",
              d->capabilitiesType, d->capabilitiesLength, d->basicCapabilities, d->IPPVersionDescriptor,
              d->IPPPrinterUUIDDescriptor);
        return d;
    }
    if ((length == 8 || length == 9) && received == length) {
        auto d = VKUSBDeviceInfoDescriptor::initWithDraftIOKitDescriptor(buffer.left(length));
        VKLog(
            LogLevel::Debug,
            "[VKUSBDeviceInfo] - Got base device descriptor: bCapabilitiesType: %d, bCapabilitiesLength: %d, "
            "wBasicCapabilities: %d,",
            d->capabilitiesType, d->capabilitiesLength, d->basicCapabilities);
        return d;
    }
    VKLog(LogLevel::Error, "[VKUSBDeviceInfo] - Retrieve corrupted device request {wLenDone=%d, wLength=%d}",
          int(received), 10);
    return nullptr;
}

std::optional<QByteArray> VKUSBDeviceInfo::interfaceDataForDevice(IUsbDevice &device,
                                                                  std::uint8_t configuration,
                                                                  const VKUSBInterfaceDescriptor &interface,
                                                                  std::uint8_t request,
                                                                  UsbStatus *returnValue) {
    QByteArray buffer(512, '\0');
    // The printer class wants the interface number in the high byte and the alternate setting in
    // the low byte: interface 1, setting 2 gives 0x0102.
    const std::uint16_t index = std::uint16_t((interface.interfaceNumber << 8) | interface.alternateSetting);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::uint32_t received = 0;
        const UsbStatus status = deviceRequest(
            device, UsbControlSetup{0xA1, request, configuration, index, std::uint16_t(buffer.size())},
            buffer.data(), &received);
        store(returnValue, status);
        if (status != UsbStatus::Success) {
            VKLog(LogLevel::Error, "[VKUSBDeviceInfo] - Failed to perform interface request {err=%@}",
                  code(status));
            return std::nullopt;
        }
        // The big-endian length of the answer. Counted in 32 bits: a length whose answer would
        // not fit a control request is malformed and refused, never wrapped into a small buffer.
        const std::uint32_t length = (std::uint32_t(std::uint8_t(buffer[0])) << 8) | std::uint8_t(buffer[1]);
        // Room for the prefix is always added, since the device may not have counted it. A length
        // of 768 needs 770 bytes and so a second request; 0xFFFE would need 0x10000 and is
        // refused.
        const std::uint32_t needed = length + 2;
        if (needed > kMaximumDeviceIDAnswer) {
            VKLog(LogLevel::Error, "[VKUSBDeviceInfo] - Refused interface answer of length %u", length);
            store(returnValue, UsbStatus::InternalError);
            return std::nullopt;
        }
        if (needed > std::uint32_t(buffer.size())) {
            // A length that outgrew the second buffer as well ends the read without data, while
            // the status stays Success.
            if (attempt == 1)
                return std::nullopt;
            buffer = QByteArray(qsizetype(needed), '\0');
            continue;
        }
        // IEEE 1284 counts the two length bytes in the length; some devices do not. Either way
        // the answer must hold what its length declares: a device that counts them sends exactly
        // `length` bytes, one that does not sends `length` after the prefix. Fewer bytes than the
        // length is a malformed answer and is refused, never filled up from the zeroed buffer.
        if (received < length) {
            VKLog(LogLevel::Error,
                  "[VKUSBDeviceInfo] - Refused interface answer of length %u with %u bytes received", length,
                  received);
            store(returnValue, UsbStatus::InternalError);
            return std::nullopt;
        }
        // Limited by both the declared length and the bytes that followed the prefix. For a length
        // of 100, 100 bytes received give 98 of text and 102 give 100. The inner min stops the
        // unsigned subtraction from wrapping when fewer than 2 bytes came.
        const std::uint32_t available = std::min(length, received - std::min<std::uint32_t>(received, 2));
        // A device that counts the two bytes and pads its answer to the length asked for leaves
        // zeros in the last two places read; a device ID is text and never holds a zero byte.
        QByteArray data = buffer.mid(2, qsizetype(available));
        while (data.endsWith('\0'))
            data.chop(1);
        return data;
    }
    return std::nullopt;
}

std::optional<QString> VKUSBDeviceInfo::deviceIDStringForDevice(IUsbDevice &device,
                                                                std::uint8_t configuration,
                                                                const VKUSBInterfaceDescriptor &interface,
                                                                UsbStatus *returnValue) {
    // Request 0 is the printer class's GET_DEVICE_ID. An empty answer counts as no ID.
    const auto data = interfaceDataForDevice(device, configuration, interface, 0, returnValue);
    if (!data || data->isEmpty())
        return std::nullopt;
    // One byte outside ASCII rejects the whole ID, instead of letting the Latin-1 conversion turn
    // it into some other character. The status is not changed.
    for (char c : *data)
        if (std::uint8_t(c) > 127)
            return std::nullopt;
    return QString::fromLatin1(*data);
}

std::shared_ptr<VKUSBDeviceInfo> VKUSBDeviceInfo::deviceInfoForInterface(const IUsbDeviceRef &device) {
    if (!device) {
        VKLog(LogLevel::Warning, "[VKUSBDeviceInfo] - Invalid device interface.");
        return nullptr;
    }
    UsbStatus descriptorStatus = UsbStatus::Success;
    auto deviceDescriptor = deviceDescriptorForDevice(*device, &descriptorStatus);
    if (descriptorStatus == UsbStatus::NotPermitted) {
        // Not the maker's device "skipped": the user's log must say why the device is not found.
        VKLog(LogLevel::Error,
              "[VKUSBDeviceInfo] - No permission to open the USB device; it is skipped. The device's node "
              "must be accessible to this user (the udev rule 70-pravon-qz-usb.rules gives the user logged "
              "in at the seat access to the maker's devices).");
        return nullptr;
    }
    // An unreadable descriptor and another vendor's device end alike, before any further request
    // is sent.
    if (!deviceDescriptor || deviceDescriptor->vendorID != VKUSBConstatns::QZVendorID()) {
        VKLog(LogLevel::Debug, "[VKUSBDeviceInfo] - Skipping non-QZ device.");
        return nullptr;
    }
    auto configuration = configurationDescriptorForDevice(*device, nullptr);
    if (!configuration) {
        VKLog(LogLevel::Error,
              "[VKUSBDeviceInfo]  - Failed to obtain configuration descriptor, skipping device.");
        return nullptr;
    }
    QMap<std::uint8_t, QString> strings;
    // An unreadable string is left out of the map, so a later lookup gives no value. Index 0 can
    // be passed freely, as it sends no request.
    const auto readString = [&](std::uint8_t index) {
        if (const auto s = stringDescriptorForDevice(*device, index, nullptr))
            strings.insert(index, *s);
    };
    readString(deviceDescriptor->manufacturerStringIndex);
    readString(deviceDescriptor->productStringIndex);
    readString(deviceDescriptor->serialNumberStringIndex);

    QMap<QString, QString> deviceIDs;
    // The device-ID request takes a zero-based configuration index, so configuration value 1
    // becomes 0.
    const std::uint8_t configurationIndex = std::uint8_t(configuration->configurationValue - 1);
    for (const auto &interface : configuration->interfaces) {
        readString(interface->interfaceStringIndex);
        // Class 7 is the printer class, for which the device-ID request is defined. Of two
        // interfaces with the same identifier, the later ID replaces the earlier one.
        if (interface->interfaceClass == 7)
            if (const auto id = deviceIDStringForDevice(*device, configurationIndex, *interface, nullptr))
                deviceIDs.insert(interface->interfaceIdentifier(), *id);
    }
    VKLog(LogLevel::Debug, "[VKUSBDeviceInfo] - Got device ID strings: %@",
          QStringList(deviceIDs.values()).join(QStringLiteral(", ")));

    // This descriptor is optional: without it the device is still returned, and both reads below
    // get index 0 and do nothing.
    auto info = deviceInfoDescriptorFordevice(*device, nullptr);
    readString(info ? info->IPPVersionDescriptor : 0);
    readString(info ? info->IPPPrinterUUIDDescriptor : 0);

    // Stays empty when the location cannot be read, which keeps that case apart from a location of
    // 0.
    std::optional<std::uint32_t> location;
    std::uint32_t value = 0;
    if (device->locationID(&value) == UsbStatus::Success)
        location = value;
    return std::make_shared<VKUSBDeviceInfo>(location, deviceDescriptor, configuration, info, strings,
                                             deviceIDs);
}

std::optional<QString> VKUSBDeviceInfo::string(std::uint8_t index) const {
    const auto it = strings_.find(index);
    if (it == strings_.end())
        return std::nullopt;
    return *it;
}

std::optional<QString> VKUSBDeviceInfo::serialNumber() const {
    return string(deviceDescriptor_->serialNumberStringIndex);
}

std::optional<QString> VKUSBDeviceInfo::productName() const {
    return string(deviceDescriptor_->productStringIndex);
}

std::optional<QString> VKUSBDeviceInfo::manufacturer() const {
    return string(deviceDescriptor_->manufacturerStringIndex);
}

std::uint16_t VKUSBDeviceInfo::productID() const {
    return deviceDescriptor_->productID;
}

bool VKUSBDeviceInfo::isQZDevice() const {
    return deviceDescriptor_->vendorID == VKUSBConstatns::QZVendorID();
}

bool VKUSBDeviceInfo::isPrintCapable() const {
    return configuration_->containsInterfacesForClass(7, VKUSBConstatns::printingSubclass());
}

// Either sign is enough: the capability bit of the class descriptor, or an interface 7/1/4, the
// codes of IPP over USB. The second still works when the class descriptor could not be read.
bool VKUSBDeviceInfo::isAirPrintCapable() const {
    return (infoDescriptor_ && infoDescriptor_->isAirPrintCapable()) ||
           configuration_->interfaceDescriptorForClass(7, 1, 4);
}

// The scan bit alone is not enough: a printing interface must be present too. The fax test below
// has no such condition.
bool VKUSBDeviceInfo::isScanCapable() const {
    return infoDescriptor_ && infoDescriptor_->isScanCapable() && isPrintCapable();
}

bool VKUSBDeviceInfo::isFaxCapable() const {
    return infoDescriptor_ && infoDescriptor_->isFaxCapable();
}

const QList<VKUSBInterfaceDescriptorRef> &VKUSBDeviceInfo::interfaceDescriptors() const {
    return configuration_->interfaces;
}

VKUSBInterfaceDescriptorRef VKUSBDeviceInfo::descriptorForClass(std::uint8_t c, std::uint8_t s,
                                                                std::uint8_t p) const {
    return configuration_->interfaceDescriptorForClass(c, s, p);
}

QList<VKUSBInterfaceDescriptorRef>
VKUSBDeviceInfo::alternateInterfacesForDescriptor(const VKUSBInterfaceDescriptorRef &d) const {
    // Alternate settings share their interface number, so the search goes by that number alone; a
    // null descriptor gives an empty list.
    if (!d)
        return {};
    return configuration_->interfaceDescriptorsForInterfaceNumber(d->interfaceNumber);
}

} // namespace pravon
