#include "netconfig/wifi/TVKWEPPassphraseFormatter.h"

#include "netconfig/wifi/TVKFormatterCharacters.h"

namespace pravon {

bool TVKWEPPassphraseFormatter::isPartialStringValidForDisplay(const QString &partialString) const {
    return TVKFormatterCharacters::isPrintable(partialString) && partialString.size() <= 26;
}

bool TVKWEPPassphraseFormatter::isPartialStringValid(const QString &string) const {
    if (!TVKFormatterCharacters::isPrintable(string))
        return false;
    const qsizetype length = string.size();
    if (length == 5 || length == 13)
        return true;
    return (length == 10 || length == 26) && TVKFormatterCharacters::isHex(string);
}

} // namespace pravon
