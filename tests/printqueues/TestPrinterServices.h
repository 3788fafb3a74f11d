// Whether a device found over DNS-SD has both IPP services the ippeveprinter test printer
// (tests/peers/peer) announces: plain (_ipp._tcp) and over TLS (_ipps._tcp). The device's
// driverless queue address follows the better of the two it has resolved, so a test that reads
// the address to find the queue made from it waits for both; with one, the queue may be made
// from the other once it arrives. Header-only.
#pragma once

#include "discovery/bonjour/TVKIPPSPrintService.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/network/TVKPrintServicesGroup.h"

namespace pravon::test {

inline bool hasBothIPPServices(const TVKNetworkPrinter &device) {
    bool plain = false;
    bool secure = false;
    const auto &group = device.servicesGroup();
    if (!group)
        return false;
    for (const auto &service : group->servicesList()) {
        if (dynamic_cast<const TVKIPPSPrintService *>(service.get()))
            secure = true;
        else if (dynamic_cast<const TVKIPPPrintService *>(service.get()))
            plain = true;
    }
    return plain && secure;
}

} // namespace pravon::test
