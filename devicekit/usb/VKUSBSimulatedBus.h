// The development builds' simulated USB bus: one of the maker's devices, described by the
// environment variable PRAVON_SIMULATED_USB_DEVICE, on a simulated backend that becomes the
// process's USB backend in place of the machine's real bus. It lets the whole program (run by
// scripts/run, or walked by the road test) find a USB device without hardware, and never touches
// a real one. Packaged (non-development) builds ignore the variable.
//
// The description is a query string: "serial=S&vesk-port=P[&model=M]". The device is a
// multifunction device of the maker's vendor (a printer interface with an IPP-over-USB
// alternate, and a dedicated Vesk interface) whose Vesk interface carries each exchange to
// 127.0.0.1:P (a simulated Vesk device serving HTTP there); its IPP-over-USB service is announced
// apart, as the IPP-over-USB daemon does, with "usb_SER" the serial number.
//
// Threads: installFromEnvironment() on the main thread before the first USB search; the rest any
// thread. Owns nothing (the backend it installs owns the device).
#pragma once

#include "platform/usb/SimulatedUsbBackend.h"

#include <QString>
#include <memory>
#include <optional>

namespace pravon {

class VKUSBSimulatedBus {
public:
    static inline const char *const EnvironmentVariable = "PRAVON_SIMULATED_USB_DEVICE";
    static constexpr qsizetype kMaxDescriptionLength = 512;
    static constexpr qsizetype kMaxSerialLength = 32;
    static constexpr qsizetype kMaxModelLength = 64;

    struct Description {
        QString serialNumber;
        QString model = QStringLiteral("QZ Model 400");
        std::uint16_t veskPort = 0;
    };
    // The description of the text, or nullopt with *error saying what is wrong with it.
    static std::optional<Description> parse(const QString &text, QString *error = nullptr);
    // The device of a description (its Vesk interface wired to the loopback port).
    static std::shared_ptr<SimulatedUsbDevice> makeDevice(const Description &description);
    // In a development build with the variable set: a simulated backend with the described device
    // plugged in becomes the shared backend (UsbBackend), and the answer is true. A description
    // that does not parse is refused with a warning, leaving the real bus. Otherwise false.
    static bool installFromEnvironment();
};

} // namespace pravon
