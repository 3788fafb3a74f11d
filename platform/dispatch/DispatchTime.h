// Time values of the dispatch layer: durations and deadlines on the steady clock, with
// DispatchForever for "no limit". Plain values, any thread.
#pragma once

#include <chrono>

namespace pravon {

using DispatchClock = std::chrono::steady_clock;
using DispatchDuration = DispatchClock::duration;
using DispatchTimePoint = DispatchClock::time_point;

inline constexpr DispatchDuration DispatchForever = DispatchDuration::max();

// now + timeout without overflow; DispatchForever (or any timeout too large) gives the
// time point's maximum, which means "no limit" everywhere in this layer.
inline DispatchTimePoint dispatchDeadline(DispatchDuration timeout) {
    const DispatchTimePoint now = DispatchClock::now();
    if (timeout >= DispatchTimePoint::max() - now)
        return DispatchTimePoint::max();
    return now + timeout;
}

} // namespace pravon
