#include "netconfig/wifi/TVKWPAPassphraseFormatter.h"

#include "netconfig/wifi/TVKFormatterCharacters.h"

namespace pravon {

bool TVKWPAPassphraseFormatter::isRawKey(const QString &text) {
    return text.size() == 64 && TVKFormatterCharacters::isHex(text);
}

bool TVKWPAPassphraseFormatter::isPartialStringValidForDisplay(const QString &partialString) const {
    return TVKFormatterCharacters::isPrintable(partialString) && partialString.size() <= 64;
}

bool TVKWPAPassphraseFormatter::isPartialStringValid(const QString &string) const {
    if (!isPartialStringValidForDisplay(string))
        return false;
    return (string.size() >= 8 && string.size() <= 63) || isRawKey(string);
}

} // namespace pravon
