/*
 * Registers each Bonjour service class twice, once for discovery by service type and once for
 * decoding by class name, and adds the decoders for the snapshots and the IPP data. A once-flag
 * guards it all, so a concurrent caller waits until the registration is complete.
 */
#include "discovery/bonjour/TVKBonjourServices.h"

#include "discovery/bonjour/TVKIPPPrintService.h"
#include "discovery/bonjour/TVKIPPSPrintService.h"
#include "discovery/bonjour/TVKLPDPrintService.h"
#include "discovery/bonjour/TVKPDLDataStreamPrintService.h"
#include "discovery/bonjour/TVKRIOUSBPrintService.h"
#include "discovery/bonjour/TVKUScanNetworkService.h"
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "platform/foundation/CodingRegistry.h"

#include <mutex>

namespace pravon::TVKBonjourServices {

namespace {
// The catalog receives a pointer, which stays valid because each serviceClass() returns a
// function-local static.
template <typename T> void registerClass() {
    TVKBonjourService::registerPrintServiceClass(&T::serviceClass());
    CodingRegistry::registerClass<T>(T::ClassName);
}
} // namespace

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerClass<TVKIPPPrintService>();
        registerClass<TVKIPPSPrintService>();
        registerClass<TVKLPDPrintService>();
        registerClass<TVKPDLDataStreamPrintService>();
        registerClass<TVKRIOUSBPrintService>();
        registerClass<TVKUScanNetworkService>();
        TVKNetServiceInfo::registerForCoding();
        TVKIPPDeviceData::registerForCoding();
    });
}

} // namespace pravon::TVKBonjourServices
