// A scanner backend whose list a test sets: add, remove or replace scanners, or make the next
// listings fail. It counts the listings and remembers whether one ran on the main thread, so
// tests can check where the callers list.
//
// Threads: any thread; one lock guards the state.
#pragma once

#include "platform/scan/IScannerBackend.h"

#include <atomic>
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

    int listingCount() const { return listings_.load(); }
    bool listedOnMainThread() const { return listedOnMainThread_.load(); }

private:
    mutable std::mutex mutex_;
    std::vector<ScannerDeviceEntry> devices_;
    std::optional<Error> failure_;
    std::atomic<int> listings_{0};
    std::atomic<bool> listedOnMainThread_{false};
};

} // namespace pravon
