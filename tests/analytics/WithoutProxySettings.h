// The analytics tests' collectors are on loopback: a proxy named in the environment must not
// carry their hits off the machine. A fixture holding this object runs without the proxy
// variables (they are not put back: no test of this folder needs them). Header-only.
#pragma once

#include <QtGlobal>

namespace pravon::test {

struct WithoutProxySettings {
    WithoutProxySettings() {
        for (const char *n : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                              "no_proxy", "NO_PROXY"})
            qunsetenv(n);
    }
};

} // namespace pravon::test
