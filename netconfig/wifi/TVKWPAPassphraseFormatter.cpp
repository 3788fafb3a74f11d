#include "netconfig/wifi/TVKWPAPassphraseFormatter.h"

#include "base/core/TVKLocalized.h"
#include "netconfig/wifi/TVKFormatterCharacters.h"

namespace pravon {

bool TVKWPAPassphraseFormatter::isRawKey(const QString &text) {
    return text.size() == 64 && TVKFormatterCharacters::isHex(text);
}

QString TVKWPAPassphraseFormatter::rawKeyRefusal() {
    return localized(
        QStringLiteral("A key of 64 hexadecimal digits cannot be written to the device. Enter the "
                       "network's pass phrase (8 to 63 characters) instead."));
}

std::optional<QString> TVKWPAPassphraseFormatter::errorDescriptionForString(const QString &string) {
    if (isRawKey(string))
        return rawKeyRefusal();
    return std::nullopt;
}

QString TVKWPAPassphraseFormatter::tooLongRefusal() {
    return localized(QStringLiteral("The password is too long: a WPA password has 8 to 63 characters."));
}

QString TVKWPAPassphraseFormatter::charactersRefusal() {
    return localized(
        QStringLiteral("The password can hold only the letters, digits, blanks and signs of the English "
                       "keyboard (printable ASCII characters)."));
}

std::optional<QString> TVKWPAPassphraseFormatter::refusalDescription(const QString &string) const {
    if (!TVKFormatterCharacters::isPrintable(string))
        return charactersRefusal();
    if (isRawKey(string))
        return rawKeyRefusal();
    if (string.size() > 63)
        return tooLongRefusal();
    return std::nullopt;
}

bool TVKWPAPassphraseFormatter::isPartialStringValidForDisplay(const QString &partialString) const {
    return TVKFormatterCharacters::isPrintable(partialString) && partialString.size() <= 64;
}

bool TVKWPAPassphraseFormatter::isPartialStringValid(const QString &string) const {
    if (!isPartialStringValidForDisplay(string))
        return false;
    return string.size() >= 8 && string.size() <= 63;
}

} // namespace pravon
