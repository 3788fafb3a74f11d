// One pending request of the IPP-over-USB services resolver: the device, its serial number,
// whether its Vesk and print functions share interfaces, the completion and the time-out timer.
//
// Threads: main thread (the resolver's). Owns its timer and completion.
#pragma once

#include "base/core/TVKTimer.h"
#include "devicekit/usb/IVKUSBDevice.h"
#include "discovery/usb/ITVKIPPUSBServiceInfo.h"

#include <functional>
#include <memory>

namespace pravon {

class TVKIPPUSBServicesResolverContext {
public:
    using CompletionBlock =
        std::function<void(const std::shared_ptr<IVKUSBDevice> &device, const ITVKIPPUSBServiceInfoRef &info)>;

    TVKIPPUSBServicesResolverContext(std::shared_ptr<IVKUSBDevice> device, QString serialNumber,
                                     CompletionBlock completionBlock);

    const std::shared_ptr<IVKUSBDevice> &USBDevice() const { return USBDevice_; }
    const QString &serialNumber() const { return serialNumber_; }
    // False only when the device has dedicated Vesk interfaces and separate print interfaces.
    bool hasSharedInterfaces() const { return hasSharedInterfaces_; }
    const CompletionBlock &completionBlock() const { return completionBlock_; }
    const std::shared_ptr<TVKTimer> &timer() const { return timer_; }
    void setTimer(std::shared_ptr<TVKTimer> timer) { timer_ = std::move(timer); }

private:
    std::shared_ptr<IVKUSBDevice> USBDevice_;
    QString serialNumber_;
    bool hasSharedInterfaces_ = true;
    CompletionBlock completionBlock_;
    std::shared_ptr<TVKTimer> timer_;
};

using TVKIPPUSBServicesResolverContextRef = std::shared_ptr<TVKIPPUSBServicesResolverContext>;

} // namespace pravon
