// Helpers of the IPP transport tests: spinning the main run loop until a condition holds, and
// building encoded IPP responses.
#pragma once

#include "IPPResponse.h"
#include "RunLoop.h"

#include <chrono>
#include <functional>

namespace pravon::test {

// Spins the calling thread's run loop until `done` answers true or the time is up.
inline bool runUntil(const std::function<bool()> &done, int timeoutMs = 10000) {
    const auto deadline = RunLoop::Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (RunLoop::Clock::now() >= deadline)
            return false;
        RunLoop::current()->runOnce(deadline);
    }
    return true;
}

// Spins for a while (to see that nothing more arrives).
inline void spinFor(int ms) {
    const auto deadline = RunLoop::Clock::now() + std::chrono::milliseconds(ms);
    while (RunLoop::Clock::now() < deadline)
        RunLoop::current()->runOnce(deadline);
}

// An encoded response with the status and, when given, one printer group of named values.
inline QByteArray encodedResponse(int status,
                                  const std::vector<std::pair<QString, IPPValuePtr>> &printer = {}) {
    IPPResponse r(status);
    if (!printer.empty()) {
        IPPAttributeGroupPtr g = IPPAttributeGroup::printerGroup();
        for (const auto &[name, value] : printer)
            g->addAttribute(IPPAttribute(value, name));
        r.addGroup(g);
    }
    return r.dataRepresentation();
}

} // namespace pravon::test
