#include "platform/usb/UsbBackend.h"

#include "platform/usb/LibusbBackend.h"

#include <mutex>

namespace pravon {

namespace {
std::mutex sharedMutex;
std::shared_ptr<IUsbBackend> sharedBackend;
} // namespace

std::shared_ptr<IUsbBackend> UsbBackend::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedBackend)
        sharedBackend = LibusbBackend::make();
    return sharedBackend;
}

void UsbBackend::setShared(std::shared_ptr<IUsbBackend> backend) {
    std::lock_guard lock(sharedMutex);
    sharedBackend = std::move(backend);
}

} // namespace pravon
