#include "TVKBonjourServices.h"

#include "CodingRegistry.h"
#include "TVKIPPDeviceData.h"
#include "TVKIPPPrintService.h"
#include "TVKIPPSPrintService.h"
#include "TVKLPDPrintService.h"
#include "TVKPDLDataStreamPrintService.h"
#include "TVKRIOUSBPrintService.h"
#include "TVKUScanNetworkService.h"

#include <mutex>

namespace pravon::TVKBonjourServices {

namespace {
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
