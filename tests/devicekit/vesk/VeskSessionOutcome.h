// What a Vesk session's completion block handed over, for the session tests over HTTP and over
// USB: how many calls, and the last result and error. Header-only; the session's thread.
#pragma once

#include "devicekit/vesk/VKVeskSession.h"
#include "platform/foundation/Error.h"

#include <optional>

namespace pravon::test {

struct VeskSessionOutcome {
    int calls = 0;
    VKObjectPtr result;
    std::optional<Error> error;
    // A completion block that records into this outcome (which must outlive the request).
    VKVeskSession::CompletionBlock block() {
        return [this](const VKObjectPtr &r, const std::optional<Error> &e) {
            ++calls;
            result = r;
            error = e;
        };
    }
};

} // namespace pravon::test
