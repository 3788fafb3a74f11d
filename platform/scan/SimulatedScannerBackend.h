// A scanner backend whose list a test sets: add, remove or replace scanners, or make the next
// listings fail. It counts the listings and remembers whether one ran on the main thread, so
// tests can check where the callers list. A test can hold listings: each one then waits inside
// devices() until the hold is released, as a slow scanner module's probe does.
//
// Threads: any thread; one lock guards the state.
#pragma once

#include "platform/scan/IScannerBackend.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace pravon {

class SimulatedScannerBackend : public IScannerBackend {
public:
    static std::shared_ptr<SimulatedScannerBackend> make() {
        return std::make_shared<SimulatedScannerBackend>();
    }

    Result<std::vector<ScannerDeviceEntry>> devices() override;

    void setDevices(std::vector<ScannerDeviceEntry> devices);
    void addDevice(ScannerDeviceEntry device);
    // Removes every scanner of that device name.
    void removeDevice(const QString &name);
    // While set, every listing fails with this error; nullopt lists again.
    void setFailure(std::optional<Error> error);
    // While held, a listing waits in devices() until the hold is released.
    void holdListings(bool hold);
    // Listings waiting in devices() now.
    int heldListings() const;

    int listingCount() const { return listings_.load(); }
    bool listedOnMainThread() const { return listedOnMainThread_.load(); }

private:
    mutable std::mutex mutex_;
    std::vector<ScannerDeviceEntry> devices_;
    std::optional<Error> failure_;
    std::condition_variable released_;
    bool held_ = false;
    int waiting_ = 0;
    std::atomic<int> listings_{0};
    std::atomic<bool> listedOnMainThread_{false};
};

} // namespace pravon
