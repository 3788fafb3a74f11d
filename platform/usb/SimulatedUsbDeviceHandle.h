// The simulated backend's device object: one attachment of a simulated device under its service
// number. Threads: as IUsbDevice. Owns nothing but a reference on the device.
#pragma once

#include "platform/usb/IUsbDevice.h"
#include "platform/usb/SimulatedUsbDevice.h"

namespace pravon {

class SimulatedUsbDeviceHandle : public IUsbDevice {
public:
    SimulatedUsbDeviceHandle(std::shared_ptr<SimulatedUsbDevice> device, std::uint32_t service)
        : device_(std::move(device)), service_(service) {}

    std::uint32_t service() const override { return service_; }
    UsbStatus open() override;
    UsbStatus close() override;
    UsbStatus deviceRequest(const UsbControlSetup &setup, void *buffer, std::uint32_t *transferred) override;
    UsbStatus configuration(std::uint8_t *value) override;
    UsbStatus locationID(std::uint32_t *location) override;
    UsbStatus interfaces(const UsbInterfaceRequest &request, std::vector<IUsbInterfaceRef> *found) override;

    const std::shared_ptr<SimulatedUsbDevice> &device() const { return device_; }

private:
    const std::shared_ptr<SimulatedUsbDevice> device_;
    const std::uint32_t service_;
};

} // namespace pravon
