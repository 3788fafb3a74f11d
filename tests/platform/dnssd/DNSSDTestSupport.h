// Spinning the current run loop until a condition holds, for the DNS-SD tests.
#pragma once

#include "RunLoop.h"

#include <chrono>
#include <functional>

namespace pravon::test {

inline bool spinUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
    const auto deadline = RunLoop::Clock::now() + limit;
    while (!condition()) {
        if (RunLoop::Clock::now() >= deadline)
            return false;
        RunLoop::current()->runOnce(deadline);
    }
    return true;
}

inline void spinFor(std::chrono::milliseconds duration) {
    const auto deadline = RunLoop::Clock::now() + duration;
    while (RunLoop::Clock::now() < deadline)
        RunLoop::current()->runOnce(deadline);
}

} // namespace pravon::test
