// A USB backend without hardware, for tests: the test plugs and unplugs simulated devices
// (SimulatedUsbDevice); monitors report the ones of their vendor on the run loop of the thread
// that started them, at its next pass, and the ones attached already during monitor().
//
// Threads: plug/unplug/failNextMonitor from any thread; monitor() as IUsbBackend says. Owns the
// table of attached devices and of running monitors.
#pragma once

#include "platform/usb/IUsbBackend.h"
#include "platform/usb/SimulatedUsbDevice.h"

#include <mutex>
#include <vector>

namespace pravon {

class SimulatedUsbBackend : public IUsbBackend, public std::enable_shared_from_this<SimulatedUsbBackend> {
public:
    static std::shared_ptr<SimulatedUsbBackend> make();

    // Attaches the device under a fresh service number, which the call answers.
    std::uint32_t plug(const std::shared_ptr<SimulatedUsbDevice> &device);
    void unplug(const std::shared_ptr<SimulatedUsbDevice> &device);
    // The next monitor() fails with the status.
    void failNextMonitor(UsbStatus status);
    int monitorCount() const;

    std::unique_ptr<IUsbMonitor> monitor(std::uint16_t vendorID, AddedHandler added, RemovedHandler removed,
                                         UsbStatus *status) override;

    struct MonitorRecord;

private:
    SimulatedUsbBackend() = default;

    struct Attached {
        std::shared_ptr<SimulatedUsbDevice> device;
        std::uint32_t service = 0;
    };
    mutable std::mutex mutex_;
    std::vector<Attached> attached_;
    std::vector<std::weak_ptr<MonitorRecord>> monitors_;
    std::uint32_t nextService_ = 0x1000;
    UsbStatus failNext_ = UsbStatus::Success;
    int monitorCount_ = 0;
};

} // namespace pravon
