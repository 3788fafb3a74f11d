#include "netconfig/wifi/TVKSSIDFormatter.h"

#include "base/core/TVKBonjourPrinting1284DeviceID.h"

namespace pravon {

bool TVKSSIDFormatter::isPartialStringValidForDisplay(const QString &partialString) const {
    const auto hex = TVKBonjourPrinting1284DeviceID::com_qz_tarvik_hexBinaryEncodedString(partialString);
    return hex && hex->size() <= 64;
}

bool TVKSSIDFormatter::isPartialStringValid(const QString &string) const {
    return isPartialStringValidForDisplay(string) && !string.isEmpty();
}

} // namespace pravon
