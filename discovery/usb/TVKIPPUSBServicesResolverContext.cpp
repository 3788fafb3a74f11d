/*
 * Holds what one pending request needs and works out the shared-interface flag once.
 */
#include "discovery/usb/TVKIPPUSBServicesResolverContext.h"

namespace pravon {

TVKIPPUSBServicesResolverContext::TVKIPPUSBServicesResolverContext(std::shared_ptr<IVKUSBDevice> device,
                                                                   QString serialNumber,
                                                                   CompletionBlock completionBlock)
    : USBDevice_(std::move(device)), serialNumber_(std::move(serialNumber)),
      completionBlock_(std::move(completionBlock)) {
    // A null device keeps the default, true; lacking either dedicated set also gives true.
    if (USBDevice_)
        hasSharedInterfaces_ = !(USBDevice_->hasNonAirPrintVeskInterfaces() && USBDevice_->hasSeparatePrintInterfaces());
}

} // namespace pravon
