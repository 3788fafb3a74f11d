// A simulated USB bus whose listeners take long to go away (as a hot-plug listener that waits
// for its event thread): each listener's release sleeps for the given time. Counts the listeners
// made, alive, released and the most alive at once. Devices are plugged on simulated().
#pragma once

#include "platform/usb/SimulatedUsbBackend.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace pravon::test {

class SlowReleaseUsbBus final : public IUsbBackend {
public:
    explicit SlowReleaseUsbBus(std::chrono::milliseconds release = std::chrono::milliseconds(1500))
        : release_(release) {}

    std::unique_ptr<IUsbMonitor> monitor(std::uint16_t vendorID, AddedHandler added, RemovedHandler removed,
                                         UsbStatus *status) override {
        // Counted before the inner listener exists: it reports the devices already plugged as it
        // starts, and a test that sees one of them must also see this listener counted.
        const int now = ++alive;
        int seen = mostAlive.load();
        while (now > seen && !mostAlive.compare_exchange_weak(seen, now)) {
        }
        ++made;
        std::unique_ptr<IUsbMonitor> inner = bus_->monitor(vendorID, std::move(added), std::move(removed), status);
        if (!inner) {
            --made;
            --alive;
            return nullptr;
        }
        return std::make_unique<Listener>(std::move(inner), *this);
    }
    SimulatedUsbBackend &simulated() { return *bus_; }

    std::atomic<int> alive{0};
    std::atomic<int> mostAlive{0};
    std::atomic<int> made{0};
    std::atomic<int> released{0};

private:
    class Listener final : public IUsbMonitor {
    public:
        Listener(std::unique_ptr<IUsbMonitor> inner, SlowReleaseUsbBus &bus) : inner_(std::move(inner)), bus_(bus) {}
        ~Listener() override {
            std::this_thread::sleep_for(bus_.release_);
            inner_.reset();
            --bus_.alive;
            ++bus_.released;
        }

    private:
        std::unique_ptr<IUsbMonitor> inner_;
        SlowReleaseUsbBus &bus_;
    };

    const std::chrono::milliseconds release_;
    std::shared_ptr<SimulatedUsbBackend> bus_ = SimulatedUsbBackend::make();
};

} // namespace pravon::test
