/*
 * Answers scanner listings from a list held in memory that the setters change under the same lock.
 * A listing is counted on entry, then waits out a hold, and only afterwards looks at the failure
 * and the list, so changes made during a hold show in its answer.
 */
#include "platform/scan/SimulatedScannerBackend.h"

#include "platform/dispatch/RunLoop.h"

#include <algorithm>

namespace pravon {

Result<std::vector<ScannerDeviceEntry>> SimulatedScannerBackend::devices() {
    if (RunLoop::isMainThread())
        listedOnMainThread_ = true;
    std::unique_lock lock(mutex_);
    ++listings_;
    ++waiting_;
    // The wait gives up the lock while it sleeps, so the setters and heldListings() still work
    // during a hold.
    released_.wait(lock, [this] { return !held_; });
    --waiting_;
    if (failure_)
        return *failure_;
    return devices_;
}

void SimulatedScannerBackend::setDevices(std::vector<ScannerDeviceEntry> devices) {
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
}

void SimulatedScannerBackend::addDevice(ScannerDeviceEntry device) {
    std::lock_guard lock(mutex_);
    devices_.push_back(std::move(device));
}

void SimulatedScannerBackend::removeDevice(const QString &name) {
    std::lock_guard lock(mutex_);
    std::erase_if(devices_, [&](const ScannerDeviceEntry &d) { return d.name == name; });
}

void SimulatedScannerBackend::setFailure(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

void SimulatedScannerBackend::holdListings(bool hold) {
    {
        std::lock_guard lock(mutex_);
        held_ = hold;
    }
    // Several listings may be waiting; when a hold begins, woken ones see held_ set and wait on.
    released_.notify_all();
}

int SimulatedScannerBackend::heldListings() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

} // namespace pravon
