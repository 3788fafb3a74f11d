// The clock of the USB stream: the time its response checks measure and the waits it makes by
// running its run loop (between open attempts, between write tries). The system clock runs the
// loop until the time has passed; tests give a clock of their own that moves at once.
//
// Threads: the stream's thread. Owns nothing.
#pragma once

#include "platform/dispatch/RunLoop.h"

#include <functional>
#include <memory>

namespace pravon {

class VKUSBStreamClock {
public:
    virtual ~VKUSBStreamClock() = default;
    virtual RunLoop::TimePoint now() = 0;
    // Runs the loop until the seconds have passed, asking `cancelled` (when given) after each
    // pass; true when it answered true, which ends the wait early.
    virtual bool wait(RunLoop &loop, double seconds, const std::function<bool()> &cancelled) = 0;

    static std::shared_ptr<VKUSBStreamClock> system();
    // The clock of the streams that are given none: system() unless replaced (tests of code that
    // makes its streams out of reach replace it; nullptr puts system() back). Any thread.
    static std::shared_ptr<VKUSBStreamClock> shared();
    static void setShared(std::shared_ptr<VKUSBStreamClock> clock);
};

} // namespace pravon
