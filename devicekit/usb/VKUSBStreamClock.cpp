/*
 * Supplies the real clock and a process-wide replacement for it. shared() answers the clock last
 * given to setShared() or, when there is none, the single system clock; a mutex guards the
 * replacement.
 */
#include "devicekit/usb/VKUSBStreamClock.h"

#include <mutex>

namespace pravon {

namespace {

class SystemClock : public VKUSBStreamClock {
public:
    RunLoop::TimePoint now() override { return RunLoop::Clock::now(); }
    bool wait(RunLoop &loop, double seconds, const std::function<bool()> &cancelled) override {
        const auto deadline = RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(
                                                          std::chrono::duration<double>(seconds));
        // One pass may end before the deadline, so passes repeat until it is reached. Cancellation
        // is asked only after a pass: a wait of 0 seconds returns false without asking.
        while (RunLoop::Clock::now() < deadline) {
            loop.runOnce(deadline);
            if (cancelled && cancelled())
                return true;
        }
        return false;
    }
};

std::mutex sharedMutex;
std::shared_ptr<VKUSBStreamClock> sharedClock;

} // namespace

std::shared_ptr<VKUSBStreamClock> VKUSBStreamClock::shared() {
    {
        std::lock_guard lock(sharedMutex);
        if (sharedClock)
            return sharedClock;
    }
    return system();
}

// Streams that already hold the previous clock keep it.
void VKUSBStreamClock::setShared(std::shared_ptr<VKUSBStreamClock> clock) {
    std::lock_guard lock(sharedMutex);
    sharedClock = std::move(clock);
}

std::shared_ptr<VKUSBStreamClock> VKUSBStreamClock::system() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace pravon
