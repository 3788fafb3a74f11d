/*
 * Presents one attachment of a shared simulated device through the device interface. The handle
 * has no open state: its calls ask the device each time, so a handle kept after an unplug answers
 * NoDevice, and works again if the same device is plugged back in.
 */
#include "platform/usb/SimulatedUsbDeviceHandle.h"

#include "platform/usb/SimulatedUsbInterface.h"

namespace pravon {

UsbStatus SimulatedUsbDeviceHandle::open() {
    return device_->isAttached() ? UsbStatus::Success : UsbStatus::NoDevice;
}

UsbStatus SimulatedUsbDeviceHandle::close() {
    return device_->isAttached() ? UsbStatus::Success : UsbStatus::NoDevice;
}

// The attachment check is made inside control(), together with the logging.
UsbStatus SimulatedUsbDeviceHandle::deviceRequest(const UsbControlSetup &setup, void *buffer,
                                                  std::uint32_t *transferred) {
    return device_->control(setup, buffer, transferred);
}

UsbStatus SimulatedUsbDeviceHandle::configuration(std::uint8_t *value) {
    if (!device_->isAttached())
        return UsbStatus::NoDevice;
    *value = device_->blueprint().configurationValue;
    return UsbStatus::Success;
}

UsbStatus SimulatedUsbDeviceHandle::locationID(std::uint32_t *location) {
    if (!device_->isAttached())
        return UsbStatus::NoDevice;
    *location = device_->blueprint().locationID;
    return UsbStatus::Success;
}

// An empty list with Success means that nothing matched; the list is also emptied when the device
// is gone.
UsbStatus SimulatedUsbDeviceHandle::interfaces(const UsbInterfaceRequest &request,
                                               std::vector<IUsbInterfaceRef> *found) {
    found->clear();
    if (!device_->isAttached())
        return UsbStatus::NoDevice;
    const auto matches = [](std::uint16_t wanted, std::uint8_t value) {
        return wanted == UsbInterfaceRequest::DontCare || wanted == value;
    };
    for (std::uint8_t number : device_->interfaceNumbers()) {
        // Only the alternate in use is compared. If alternate 1 alone has protocol 4, a search for
        // 4 finds the interface only after a switch to alternate 1.
        const auto setting = device_->currentSetting(number);
        if (!setting)
            continue;
        if (matches(request.interfaceClass, setting->interfaceClass) &&
            matches(request.interfaceSubClass, setting->interfaceSubClass) &&
            matches(request.interfaceProtocol, setting->interfaceProtocol) &&
            matches(request.alternateSetting, setting->alternate))
            found->push_back(std::make_shared<SimulatedUsbInterface>(device_, number));
    }
    return UsbStatus::Success;
}

} // namespace pravon
