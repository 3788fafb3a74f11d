/*
 * Formats a locator as text, with its address in hexadecimal and its three values in decimal, so
 * 0xff prints as 255.
 */
#include "devicekit/deviceid/VKUSBIterfaceLocator.h"

namespace pravon {

QString VKUSBIterfaceLocator::description() const {
    return QStringLiteral("<VKUSBIterfaceLocator %1> [%2-%3-%4]")
        .arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16))
        .arg(int(interfaceClass_))
        .arg(int(interfaceSubclass_))
        .arg(int(interfaceProtocol_));
}

} // namespace pravon
