// The process-wide USB backend: libusb-1.0 unless another was set (tests set a simulated one).
// Threads: any thread. Owns: the shared backend.
#pragma once

#include "platform/usb/IUsbBackend.h"

#include <memory>

namespace pravon {

class UsbBackend {
public:
    static std::shared_ptr<IUsbBackend> shared();
    // Replaces the shared backend (nullptr restores libusb). Objects made before keep theirs.
    static void setShared(std::shared_ptr<IUsbBackend> backend);
};

} // namespace pravon
