/*
 * Turns plugging and unplugging into the callbacks a hardware monitor would give. The backend's
 * lock guards the table of attached devices and a list of weak references to monitor records;
 * plug() and unplug() change the table, gather the records of the same vendor, and post the
 * handler calls to each record's run loop after unlocking. The monitor object handed to the caller
 * keeps its record alive, so destroying it silences calls still waiting in a run loop.
 */
#include "platform/usb/SimulatedUsbBackend.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/usb/SimulatedUsbDeviceHandle.h"

#include <algorithm>

namespace pravon {

struct SimulatedUsbBackend::MonitorRecord {
    std::uint16_t vendorID = 0;
    std::shared_ptr<RunLoop> runLoop;
    AddedHandler added;
    RemovedHandler removed;
};

namespace {

class SimulatedMonitor : public IUsbMonitor {
public:
    explicit SimulatedMonitor(std::shared_ptr<SimulatedUsbBackend::MonitorRecord> record)
        : record_(std::move(record)) {}

private:
    std::shared_ptr<SimulatedUsbBackend::MonitorRecord> record_;
};

} // namespace

std::shared_ptr<SimulatedUsbBackend> SimulatedUsbBackend::make() {
    return std::shared_ptr<SimulatedUsbBackend>(new SimulatedUsbBackend());
}

// Each call adds an entry, even for a device already in the table: two plugs of one device on a
// new backend give services 0x1000 and 0x1001.
std::uint32_t SimulatedUsbBackend::plug(const std::shared_ptr<SimulatedUsbDevice> &device) {
    std::vector<std::shared_ptr<MonitorRecord>> notify;
    std::uint32_t service = 0;
    {
        std::lock_guard lock(mutex_);
        service = nextService_++;
        attached_.push_back({device, service});
        for (const auto &weak : monitors_)
            if (auto record = weak.lock(); record && record->vendorID == device->blueprint().vendorID)
                notify.push_back(record);
    }
    // Set before the calls are posted, so that a handler opening its handle finds the device
    // attached unless it was unplugged meanwhile.
    device->setAttached(true);
    for (const auto &record : notify) {
        // The posted call must not own the record; otherwise it would still reach a monitor that
        // was destroyed before the loop's next pass.
        std::weak_ptr<MonitorRecord> weak = record;
        auto handle = std::make_shared<SimulatedUsbDeviceHandle>(device, service);
        record->runLoop->perform([weak, handle] {
            if (auto live = weak.lock())
                live->added(handle);
        });
    }
    return service;
}

// Takes out every entry of the device, so one plugged twice gives two removed calls per monitor. A
// device not in the table gives none.
void SimulatedUsbBackend::unplug(const std::shared_ptr<SimulatedUsbDevice> &device) {
    std::vector<std::shared_ptr<MonitorRecord>> notify;
    std::vector<std::uint32_t> services;
    {
        std::lock_guard lock(mutex_);
        for (auto it = attached_.begin(); it != attached_.end();) {
            if (it->device == device) {
                services.push_back(it->service);
                it = attached_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto &weak : monitors_)
            if (auto record = weak.lock(); record && record->vendorID == device->blueprint().vendorID)
                notify.push_back(record);
    }
    device->setAttached(false);
    for (const auto &record : notify)
        for (std::uint32_t service : services) {
            std::weak_ptr<MonitorRecord> weak = record;
            record->runLoop->perform([weak, service] {
                if (auto live = weak.lock())
                    live->removed(service);
            });
        }
}

void SimulatedUsbBackend::failNextMonitor(UsbStatus status) {
    std::lock_guard lock(mutex_);
    failNext_ = status;
}

int SimulatedUsbBackend::monitorCount() const {
    std::lock_guard lock(mutex_);
    return monitorCount_;
}

std::unique_ptr<IUsbMonitor> SimulatedUsbBackend::monitor(std::uint16_t vendorID, AddedHandler added,
                                                          RemovedHandler removed, UsbStatus *status) {
    auto record = std::make_shared<MonitorRecord>();
    record->vendorID = vendorID;
    record->runLoop = RunLoop::current();
    record->added = std::move(added);
    record->removed = std::move(removed);
    std::vector<Attached> present;
    {
        std::lock_guard lock(mutex_);
        // The scripted failure is used up here, and the failed start is neither registered nor
        // counted.
        if (failNext_ != UsbStatus::Success) {
            *status = failNext_;
            failNext_ = UsbStatus::Success;
            return nullptr;
        }
        // Counts successful starts; the end of a monitor does not lower it.
        ++monitorCount_;
        monitors_.erase(
            std::remove_if(monitors_.begin(), monitors_.end(), [](const auto &w) { return w.expired(); }),
            monitors_.end());
        monitors_.push_back(record);
        // Registering and copying the table under one lock means a device is either in this copy
        // or plugged later and posted, not both and not neither.
        for (const Attached &a : attached_)
            if (a.device->blueprint().vendorID == vendorID)
                present.push_back(a);
    }
    *status = UsbStatus::Success;
    // Runs unlocked, so a handler may call the backend, and before the caller has its monitor
    // object.
    for (const Attached &a : present)
        record->added(std::make_shared<SimulatedUsbDeviceHandle>(a.device, a.service));
    return std::make_unique<SimulatedMonitor>(record);
}

} // namespace pravon
