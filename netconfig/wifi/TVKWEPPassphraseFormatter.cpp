#include "netconfig/wifi/TVKWEPPassphraseFormatter.h"

#include "base/core/TVKLocalized.h"
#include "netconfig/wifi/TVKFormatterCharacters.h"

namespace pravon {

std::optional<QString> TVKWEPPassphraseFormatter::refusalDescription(const QString &string) const {
    if (!TVKFormatterCharacters::isPrintable(string))
        return localized(
            QStringLiteral("The key can hold only the letters, digits, blanks and signs of the English "
                           "keyboard (printable ASCII characters)."));
    if (string.size() > 26)
        return localized(QStringLiteral("The key is too long: a WEP key has 5 or 13 characters, or 10 or 26 "
                                        "hexadecimal digits."));
    return std::nullopt;
}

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
