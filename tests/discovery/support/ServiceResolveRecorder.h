// A service delegate for the discovery tests: counts how often a service reported the end of
// resolving its IPP data and keeps the last data it reported (null when resolving gave none).
// Used on the thread the service reports on (the test's thread).
#pragma once

#include "discovery/bonjour/TVKService.h"
#include "discovery/ipp/TVKIPPDeviceData.h"

#include <memory>

namespace pravon::test {

struct ServiceResolveRecorder : TVKServiceDelegate {
    int calls = 0;
    std::shared_ptr<TVKIPPDeviceData> data;
    void serviceDidResolveIPPData(TVKService &, const std::shared_ptr<TVKIPPDeviceData> &d) override {
        ++calls;
        data = d;
    }
};

} // namespace pravon::test
