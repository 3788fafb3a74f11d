#include "netconfig/wifi/TVKBonjourNameStringFormatter.h"

namespace pravon {

bool TVKBonjourNameStringFormatter::isPartialStringValidForDisplay(const QString &partialString) const {
    return partialString.isEmpty() || partialString.toUtf8().size() <= qsizetype(maximumLength_);
}

bool TVKBonjourNameStringFormatter::isPartialStringValid(const QString &string) const {
    return isPartialStringValidForDisplay(string) && !string.trimmed().isEmpty();
}

} // namespace pravon
