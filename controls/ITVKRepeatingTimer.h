// A repeating timer as the list controllers use it: started with an interval and a tick, it runs
// the tick on the main thread after each interval until it is invalidated or destroyed. The
// owner chooses the implementation at construction (the Qt one in the program, a hand-driven one
// in tests). Main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace pravon {

class ITVKRepeatingTimer {
public:
    virtual ~ITVKRepeatingTimer() = default;
    // Starts ticking every `interval`; `tick` runs on the main thread.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    // Stops for good; no tick runs after this returns.
    virtual void invalidate() = 0;
};

// Makes a new, not yet started timer.
using TVKRepeatingTimerFactory = std::function<std::unique_ptr<ITVKRepeatingTimer>()>;

} // namespace pravon
