#include "controls/TVKQtRepeatingTimer.h"

namespace pravon {

void TVKQtRepeatingTimer::start(std::chrono::milliseconds interval, std::function<void()> tick) {
    tick_ = std::move(tick);
    timer_.disconnect();
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The tick may invalidate or destroy the owner's state; keep a copy for this call.
        const auto current = tick_;
        if (current)
            current();
    });
    timer_.start(interval);
}

void TVKQtRepeatingTimer::invalidate() {
    timer_.stop();
    timer_.disconnect();
    tick_ = nullptr;
}

TVKRepeatingTimerFactory TVKQtRepeatingTimer::factory() {
    return [] { return std::make_unique<TVKQtRepeatingTimer>(); };
}

} // namespace pravon
