/*
 * Answers questions about one USB device and finds its interfaces, on top of the information
 * object read when the device was made. Capability and identity answers come from that object, and
 * the device-ID reports parse its ID strings anew on each call. Interface look-ups go to the
 * platform device and can clear the connected flag, which stops further look-ups by descriptor
 * alone. The opened flag is kept separately and follows only open and close.
 */
#include "devicekit/usb/VKUSBDevice.h"

#include "devicekit/deviceid/VKDeviceIDParser.h"
#include "devicekit/runloop/VKFunctional.h"
#include "devicekit/runloop/VKLog.h"

#include <QSet>

namespace pravon {

namespace {

// The comparison ignores case and accepts the name anywhere in the product name; a missing product
// name counts as empty and matches nothing.
bool mentionsScannerLine(const std::optional<QString> &productName) {
    const QString lower = productName.value_or(QString()).toLower();
    return lower.contains(QLatin1String("skivorn")) || lower.contains(QLatin1String("tarrow belvine"));
}

} // namespace

std::shared_ptr<VKUSBDevice> VKUSBDevice::make(IUsbDeviceRef baseInterface,
                                               std::shared_ptr<VKUSBDeviceInfo> deviceInfo) {
    if (!baseInterface || !deviceInfo)
        return nullptr;
    return std::make_shared<VKUSBDevice>(std::move(baseInterface), std::move(deviceInfo));
}

VKUSBDevice::VKUSBDevice(IUsbDeviceRef baseInterface, std::shared_ptr<VKUSBDeviceInfo> deviceInfo)
    : baseInterface_(std::move(baseInterface)), deviceInfo_(std::move(deviceInfo)) {}

std::shared_ptr<VKUSBDevice> VKUSBDevice::deviceWithService(const IUsbDeviceRef &service) {
    if (!service)
        return nullptr;
    auto info = VKUSBDeviceInfo::deviceInfoForInterface(service);
    if (!info)
        return nullptr;
    auto device = make(service, info);
    // The constructor leaves the service number at 0, so it is set here; matchesDevice and
    // matchesService compare by it.
    if (device)
        device->setService(service->service());
    return device;
}

// The cast gives null for a null argument or another implementation, and both answer false. Two
// separate objects match when they hold the same service number.
bool VKUSBDevice::matchesDevice(const IVKUSBDevice *other) const {
    const auto *device = dynamic_cast<const VKUSBDevice *>(other);
    return device && device->service_ == service_;
}

// An opened device answers true without a second platform call. After a failure the flag stays
// false, so the next call tries again.
bool VKUSBDevice::open() {
    if (!opened_)
        opened_ = baseInterface_->open() == UsbStatus::Success;
    return opened_;
}

void VKUSBDevice::close() {
    if (!opened_)
        return;
    (void)baseInterface_->close();
    // The flag is cleared whatever the platform close returned, so a later open reaches the
    // platform again.
    opened_ = false;
}

// For product names that mentionsScannerLine recognises, the name overrides the descriptors: such
// a device is reported as scanning and not printing, even if its interfaces say otherwise.
bool VKUSBDevice::isPrintCapable() const {
    return deviceInfo_->isPrintCapable() && !mentionsScannerLine(productName());
}

bool VKUSBDevice::isScanCapable() const {
    return deviceInfo_->isScanCapable() || mentionsScannerLine(productName());
}

QStringList VKUSBDevice::deviceIDStrings() const {
    return deviceInfo_->deviceIDs().values();
}

// Interfaces of one device often report the same value; the set keeps it once, at the price of
// losing the order.
QStringList
VKUSBDevice::distinctValues(const std::function<std::optional<QString>(const QString &)> &field) const {
    QSet<QString> values;
    for (const QString &id : deviceIDStrings())
        if (const auto value = field(id); value && !value->isEmpty())
            values.insert(*value);
    return values.values();
}

// Absent and empty values are both passed over, so a blank field in one device ID does not hide a
// filled one in another.
std::optional<QString>
VKUSBDevice::firstValue(const std::function<std::optional<QString>(const QString &)> &field) const {
    for (const QString &id : deviceIDStrings())
        if (const auto value = field(id); value && !value->isEmpty())
            return value;
    return std::nullopt;
}

// Builds the field reader handed to distinctValues and firstValue. A macro is used because the
// parser method is chosen by name; an ID that cannot be parsed gives nullopt, which both helpers
// skip.
#define VK_DEVICE_ID_FIELD(member)                                                                           \
    [](const QString &id) -> std::optional<QString> {                                                        \
        const auto parser = VKDeviceIDParser::parserWithDeviceIDString(id);                                  \
        return parser ? parser->member() : std::nullopt;                                                     \
    }

QStringList VKUSBDevice::deviceIDReportedModels() const {
    return distinctValues(VK_DEVICE_ID_FIELD(modelName));
}

QStringList VKUSBDevice::deviceIDReportedDescriptions() const {
    return distinctValues(VK_DEVICE_ID_FIELD(deviceDescription));
}

std::optional<QString> VKUSBDevice::deviceIDReportedManufacturer() const {
    return firstValue(VK_DEVICE_ID_FIELD(manufacturer));
}

std::optional<QString> VKUSBDevice::deviceIDReportedCID() const {
    return firstValue(VK_DEVICE_ID_FIELD(identifier));
}

std::optional<QString> VKUSBDevice::deviceIDReportedSerialNumber() const {
    return firstValue(VK_DEVICE_ID_FIELD(serialNumber));
}

#undef VK_DEVICE_ID_FIELD

// The first non-empty list wins whole; lists from several device IDs are not merged.
std::optional<QList<std::shared_ptr<VKUSBIterfaceLocator>>> VKUSBDevice::deviceIDReportedVeskIS() const {
    for (const QString &id : deviceIDStrings()) {
        const auto parser = VKDeviceIDParser::parserWithDeviceIDString(id);
        if (!parser)
            continue;
        if (auto list = parser->VeskIS(); list && !list->isEmpty())
            return list;
    }
    return std::nullopt;
}

QList<VKUSBInterfaceDescriptorRef>
VKUSBDevice::alternateInterfacesForDescriptor(const VKUSBInterfaceDescriptorRef &d) const {
    return deviceInfo_->alternateInterfacesForDescriptor(d);
}

// A missing descriptor or test answers false, which callers that negate the result read as "no
// such alternate".
bool VKUSBDevice::interfaceDescriptorHasAlternatesMatchingPredicate(
    const VKUSBInterfaceDescriptorRef &d,
    const std::function<bool(const VKUSBInterfaceDescriptor &)> &test) const {
    if (!d || !test)
        return false;
    for (const auto &alternate : alternateInterfacesForDescriptor(d))
        if (test(*alternate))
            return true;
    return false;
}

// Nullopt means that no locators were given, which differs from an empty list, where none of the
// device's interfaces matched.
std::optional<QList<VKUSBInterfaceDescriptorRef>> VKUSBDevice::interfaceDescriptorsForLocators(
    const std::optional<QList<std::shared_ptr<VKUSBIterfaceLocator>>> &locators) const {
    if (!locators)
        return std::nullopt;
    const std::function<bool(const VKUSBInterfaceDescriptorRef &)> named =
        [&](const VKUSBInterfaceDescriptorRef &d) {
            // One locator with the same class, subclass and protocol is enough; the interface
            // number plays no part.
            for (const auto &l : *locators)
                if (d->hasTriple(l->interfaceClass(), l->interfaceSubclass(), l->interfaceProtocol()))
                    return true;
            return false;
        };
    return VKFunctional::filterArray(deviceInfo_->interfaceDescriptors(), named);
}

// True as soon as one interface named by the device ID has no AirPrint alternate. If interfaces 0
// and 1 are named and only 0 has such an alternate, 1 makes the answer true.
bool VKUSBDevice::hasNonAirPrintVeskInterfaces() const {
    const auto descriptors = interfaceDescriptorsForLocators(deviceIDReportedVeskIS());
    if (!descriptors)
        return false;
    for (const auto &d : *descriptors)
        if (!interfaceDescriptorHasAlternatesMatchingPredicate(
                d, [](const VKUSBInterfaceDescriptor &a) { return a.isAirPrintInterface(); }))
            return true;
    return false;
}

// Unlike hasNonAirPrintVeskInterfaces, this looks at all descriptors of the device and needs no
// locators from the device ID.
bool VKUSBDevice::hasSeparatePrintInterfaces() const {
    for (const auto &d : deviceInfo_->interfaceDescriptors())
        if (d->isPrintInterface() &&
            !interfaceDescriptorHasAlternatesMatchingPredicate(
                d, [](const VKUSBInterfaceDescriptor &a) { return a.isAirPrintInterface(); }))
            return true;
    return false;
}

VKUSBInterfaceRef VKUSBDevice::interfaceForDescriptor(const VKUSBInterfaceDescriptorRef &d) {
    if (!d || !connected_)
        return nullptr;
    // The platform lists an interface under its current alternate's class triple, which may be
    // any of them: try each.
    for (const auto &alternate : alternateInterfacesForDescriptor(d)) {
        // The alternate supplies only the class triple to search by; the setting asked for remains
        // that of d. If d is setting 2 but the platform lists the interface under setting 0, the
        // search by setting 0's triple finds it and setting 2 is requested.
        if (auto interface = interfaceForDescriptor(alternate, d->alternateSetting))
            return interface;
        // The look-up just made may have found the device gone; trying the remaining alternates
        // would be pointless.
        if (!connected_)
            return nullptr;
    }
    return nullptr;
}

VKUSBInterfaceRef VKUSBDevice::interfaceForDescriptor(const VKUSBInterfaceDescriptorRef &d,
                                                      std::uint8_t requestedAlternate) {
    if (!d)
        return nullptr;
    std::vector<IUsbInterfaceRef> found;
    const UsbStatus status =
        baseInterface_->interfaces(UsbInterfaceRequest{d->interfaceClass, d->interfaceSubClass,
                                                       d->interfaceProtocol, UsbInterfaceRequest::DontCare},
                                   &found);
    // Only NoDevice marks the device disconnected. After any other failure it stays connected, so
    // the calling overload goes on to the next alternate.
    if (status != UsbStatus::Success) {
        if (status == UsbStatus::NoDevice)
            disconnect();
        return nullptr;
    }
    for (const IUsbInterfaceRef &service : found) {
        auto interface = VKUSBInterface::interfaceWithService(service, requestedAlternate);
        // Several interfaces can share one class triple, so the interface number picks the right
        // one; services that gave no interface object are skipped.
        if (interface && interface->interfaceNumber() == d->interfaceNumber) {
            VKUSBInterface::logUSBMessage(VKFormat("\n---Trying open interface: (%d-%d-%d #%d)",
                                                   d->interfaceClass, d->interfaceSubClass,
                                                   d->interfaceProtocol, requestedAlternate));
            return interface;
        }
    }
    return nullptr;
}

} // namespace pravon
