// The simulated Vesk device over USB: the Vesk interface of a simulated USB device whose bulk
// pipes carry HTTP/1.1 to a VeskSimDevice's responder (the same documents, scripting,
// credentials and records as vesk-sim). Requests are taken from the written bytes as they
// complete; each answer is queued for the host's reads (a scripted delay holds it back, a stall
// or a dropped connection sends nothing).
//
// Threads: received() runs on the host's writing thread; delayed answers come from a detached
// thread of their own that holds the device weakly. Owns its buffer of unfinished request bytes.
#pragma once

#include "platform/usb/SimulatedUsbDevice.h"
#include "tests/sim/vesk/VeskSimDevice.h"

#include <memory>
#include <mutex>

namespace pravon::test {

class VeskSimUsbFunction : public ISimulatedUsbFunction {
public:
    static constexpr std::uint8_t kVeskInterface = 1;

    explicit VeskSimUsbFunction(std::shared_ptr<VeskSimDevice> responder);
    ~VeskSimUsbFunction() override;

    void received(SimulatedUsbDevice &device, std::uint8_t interfaceNumber, QByteArrayView bytes) override;

    // The maker's device with a printer interface (7/1/2, interface 0) and a dedicated Vesk
    // interface (0xFF/0x01/0x02, interface 1) that its device ID names; packets of the given size.
    static SimulatedUsbDevice::Blueprint deviceBlueprint(const QString &serialNumber, std::uint16_t vendorID,
                                               std::uint16_t maxPacketSize = 512);
    // A simulated device from deviceBlueprint() with this function on its Vesk interface.
    static std::shared_ptr<SimulatedUsbDevice> makeDevice(const std::shared_ptr<VeskSimDevice> &responder,
                                                          const QString &serialNumber, std::uint16_t vendorID,
                                                          std::uint16_t maxPacketSize = 512);

private:
    std::shared_ptr<VeskSimDevice> responder_;
    std::mutex mutex_;
    QByteArray buffer_;
};

} // namespace pravon::test
