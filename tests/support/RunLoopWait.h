// Waiting in tests by running the calling thread's run loop: until a condition holds, or for a
// while (to see that nothing more arrives). Header-only; its users link pravon_platform_dispatch.
//
// Threads: called on the thread whose run loop delivers what the test waits for (the main
// thread in almost every test). Owns nothing.
//
// spinUntil() tests the condition after every return of runOnce() and nothing else: it is for
// state changed by what the loop itself delivers (its callbacks, sources, timers), so a wake-up
// the loop loses shows as a time-out. pollUntil() also tests the condition at least every
// PollInterval, for state that other threads change without waking this loop.
#pragma once

#include "platform/dispatch/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace pravon::test {

// How long either waiter runs when not told: generous, since the outcome usually comes at once
// but a loaded machine may be slow at it.
inline constexpr std::chrono::milliseconds DefaultWaitLimit{30000};
// The longest pollUntil() goes without testing its condition.
inline constexpr std::chrono::milliseconds PollInterval{50};

namespace detail {

inline bool runLoopUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit,
                         std::chrono::milliseconds slice) {
    const auto loop = RunLoop::current();
    const auto deadline = RunLoop::Clock::now() + limit;
    while (!condition()) {
        const auto now = RunLoop::Clock::now();
        if (now >= deadline)
            return condition();
        loop->runOnce(slice.count() > 0 ? std::min(deadline, now + slice) : deadline);
    }
    return true;
}

} // namespace detail

// Runs the loop until `condition` answers true (true) or `limit` passes (the condition then).
inline bool spinUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds limit = DefaultWaitLimit) {
    return detail::runLoopUntil(condition, limit, std::chrono::milliseconds::zero());
}

// As spinUntil(), testing the condition also every PollInterval while the loop is idle.
inline bool pollUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds limit = DefaultWaitLimit) {
    return detail::runLoopUntil(condition, limit, PollInterval);
}

// Runs the loop for `duration`, handling whatever arrives.
inline void spinFor(std::chrono::milliseconds duration) {
    const auto loop = RunLoop::current();
    const auto deadline = RunLoop::Clock::now() + duration;
    while (RunLoop::Clock::now() < deadline)
        loop->runOnce(deadline);
}

} // namespace pravon::test
