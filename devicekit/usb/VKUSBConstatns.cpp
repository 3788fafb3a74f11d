/*
 * Reads the vendor identifier from the user defaults anew on each call, accepting 1 to 0xFFFF; 0,
 * 65536 or non-numeric text gives the default.
 */
#include "devicekit/usb/VKUSBConstatns.h"

#include "platform/foundation/UserDefaults.h"

namespace pravon {

std::uint16_t VKUSBConstatns::QZVendorID() {
    const QVariant value = UserDefaults::standard().value(QStringLiteral("QZUSBVendorID"));
    bool ok = false;
    const qlonglong id = value.toLongLong(&ok);
    if (!ok || id <= 0 || id > 0xFFFF)
        return kDefaultQZVendorID;
    return std::uint16_t(id);
}

} // namespace pravon
