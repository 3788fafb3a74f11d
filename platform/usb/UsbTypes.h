// Plain values of the USB platform layer: the status numbers every call answers, control-request
// set-ups, pipe properties and interface look-up requests. Values only; any thread.
//
// The status numbers are the ones the device-management kit logs and compares ("{err=%d}"), so
// both backends answer in them: 0 is success, the rest name the failure kinds the kit tells apart.
#pragma once

#include <QString>
#include <cstdint>

namespace pravon {

enum class UsbStatus : std::uint32_t {
    Success = 0,
    GeneralError = 0xE00002BC,       // anything not listed below; also: the device could not be opened
    NoDevice = 0xE00002C0,           // the device has gone away
    ExclusiveAccess = 0xE00002C5,    // another client holds the device or interface
    NotPermitted = 0xE00002E2,       // this user may not open the device (its node's access rights)
    InternalError = 0xE00002C9,      // an answer without the expected shape
    Timeout = 0xE00002D6,            // a transfer's no-data time-out passed
    NotResponding = 0xE00002EB,      // the device does not respond
    PipeStalled = 0xE000404F,        // the endpoint is halted
    TransactionTimeout = 0xE0004051, // a transfer's completion time-out passed
};

// The status as the signed 32-bit number the logs show.
inline int usbStatusCode(UsbStatus status) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(status));
}

// The status's name ("PipeStalled"); nullptr for a number that is none of the above.
inline const char *usbStatusName(UsbStatus status) {
    switch (status) {
    case UsbStatus::Success:
        return "Success";
    case UsbStatus::GeneralError:
        return "GeneralError";
    case UsbStatus::NoDevice:
        return "NoDevice";
    case UsbStatus::ExclusiveAccess:
        return "ExclusiveAccess";
    case UsbStatus::NotPermitted:
        return "NotPermitted";
    case UsbStatus::InternalError:
        return "InternalError";
    case UsbStatus::Timeout:
        return "Timeout";
    case UsbStatus::NotResponding:
        return "NotResponding";
    case UsbStatus::PipeStalled:
        return "PipeStalled";
    case UsbStatus::TransactionTimeout:
        return "TransactionTimeout";
    }
    return nullptr;
}

// The status as logs show it: the signed number and its name ("-536854449 (PipeStalled)").
inline QString usbStatusText(UsbStatus status) {
    const char *name = usbStatusName(status);
    const QString number = QString::number(usbStatusCode(status));
    return name ? QStringLiteral("%1 (%2)").arg(number, QLatin1String(name)) : number;
}

// One control request (USB 2.0 section 9.3); wLength is the size of the caller's buffer.
struct UsbControlSetup {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

enum class UsbTransferType : std::uint8_t {
    Control = 0,
    Isochronous = 1,
    Bulk = 2,
    Interrupt = 3,
    Any = 255
};
enum class UsbDirection : std::uint8_t { Out = 0, In = 1, None = 2, Any = 3 };

struct UsbPipeProperties {
    UsbDirection direction = UsbDirection::None;
    UsbTransferType transferType = UsbTransferType::Control;
    std::uint16_t maxPacketSize = 0;
    std::uint8_t interval = 0;
};

// Interfaces to look up on a device; 0xFFFF in a field matches any value. An interface is listed
// under the class triple of its current alternate setting.
struct UsbInterfaceRequest {
    static constexpr std::uint16_t DontCare = 0xFFFF;
    std::uint16_t interfaceClass = DontCare;
    std::uint16_t interfaceSubClass = DontCare;
    std::uint16_t interfaceProtocol = DontCare;
    std::uint16_t alternateSetting = DontCare;
};

} // namespace pravon
