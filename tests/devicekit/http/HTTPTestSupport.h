// Helpers of the HTTP client tests: run one connection on the calling thread's run loop.
#pragma once

#include "devicekit/http/VKURLConnection.h"
#include "platform/dispatch/RunLoop.h"
#include "tests/support/http/HTTPTestServer.h"

#include <chrono>

namespace pravon::test {

// Opens the connection and spins the current run loop until it completes or `limitSeconds` pass
// (generous: the exchanges end at once, but a loaded machine may be slow at them).
inline bool runConnection(VKURLConnection &connection, double timeout = -1.0, double limitSeconds = 60.0) {
    if (!connection.open(Seconds(timeout)).ok())
        return false;
    const auto deadline = RunLoop::Clock::now() + std::chrono::milliseconds(int(limitSeconds * 1000));
    while (!connection.isLoadingCompleted() && RunLoop::Clock::now() < deadline)
        RunLoop::current()->runOnce(deadline);
    connection.close();
    return connection.isLoadingCompleted();
}

// Removes the proxy settings of the environment for the life of the object.
class NoProxyEnvironment {
public:
    NoProxyEnvironment() {
        for (const char *n : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                              "NO_PROXY"})
            qunsetenv(n);
    }
};

} // namespace pravon::test
