// The error domain of the kit's USB interfaces ("com.qz.VeskKit.usb.interface") and the mapping
// of the platform's USB statuses to its codes. Errors carry no user information. Any thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorCodeNames.h"
#include "platform/usb/UsbTypes.h"

namespace pravon {

class VKUSBInterfaceError {
public:
    enum Code {
        ExclusiveAccess = 0, // another client holds the interface
        NotResponding = 1,
        Other = 2,
        NoDevice = 5,      // the device has gone away
        ReadUnderWay = 6,  // an asynchronous read is already under way
        WriteUnderWay = 7, // an asynchronous write is already under way
        NotPermitted = 8,  // this user may not open the device (its node's access rights)
    };

    static QString domain() { return QStringLiteral("com.qz.VeskKit.usb.interface"); }
    static Error errorWithCode(int code) { return Error(domain(), code); }
    static Error errorWithRawCode(UsbStatus status) {
        switch (status) {
        case UsbStatus::ExclusiveAccess:
            return errorWithCode(ExclusiveAccess);
        case UsbStatus::NotResponding:
            return errorWithCode(NotResponding);
        case UsbStatus::NoDevice:
            return errorWithCode(NoDevice);
        case UsbStatus::NotPermitted:
            return errorWithCode(NotPermitted);
        default:
            return errorWithCode(Other);
        }
    }
};

// The codes' names in logs.
[[maybe_unused]] inline const bool kVKUSBInterfaceErrorCodeNames = ErrorCodeNames::add(
    VKUSBInterfaceError::domain(), {
                                       {VKUSBInterfaceError::ExclusiveAccess, "ExclusiveAccess"},
                                       {VKUSBInterfaceError::NotResponding, "NotResponding"},
                                       {VKUSBInterfaceError::Other, "Other"},
                                       {VKUSBInterfaceError::NoDevice, "NoDevice"},
                                       {VKUSBInterfaceError::ReadUnderWay, "ReadUnderWay"},
                                       {VKUSBInterfaceError::WriteUnderWay, "WriteUnderWay"},
                                       {VKUSBInterfaceError::NotPermitted, "NotPermitted"},
                                   });

} // namespace pravon
