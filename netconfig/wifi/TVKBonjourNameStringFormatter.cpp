#include "netconfig/wifi/TVKBonjourNameStringFormatter.h"

#include "base/core/TVKLocalized.h"

#include <QChar>

namespace pravon {

namespace {

constexpr char32_t ZeroWidthNonJoiner = 0x200C;
constexpr char32_t ZeroWidthJoiner = 0x200D;

bool isAllowed(char32_t code) {
    switch (QChar::category(code)) {
    case QChar::Other_Control:       // C0, DEL, C1
    case QChar::Other_Surrogate:     // a lone half of a pair
    case QChar::Separator_Line:      // U+2028
    case QChar::Separator_Paragraph: // U+2029
        return false;
    case QChar::Other_Format: // bidirectional controls, invisible characters, tags
        return code == ZeroWidthNonJoiner || code == ZeroWidthJoiner;
    default:
        return true;
    }
}

} // namespace

bool TVKBonjourNameStringFormatter::holdsOnlyAllowedCharacters(const QString &name) {
    const QString core = name.trimmed();
    for (qsizetype i = 0; i < core.size(); ++i) {
        const QChar unit = core.at(i);
        char32_t code = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < core.size() && core.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(unit, core.at(++i));
        if (!isAllowed(code))
            return false;
    }
    return true;
}

bool TVKBonjourNameStringFormatter::isPartialStringValidForDisplay(const QString &partialString) const {
    if (partialString.isEmpty())
        return true;
    return partialString.toUtf8().size() <= qsizetype(maximumLength_) &&
           holdsOnlyAllowedCharacters(partialString);
}

std::optional<QString> TVKBonjourNameStringFormatter::refusalDescription(const QString &string) const {
    if (!holdsOnlyAllowedCharacters(string))
        return localized(QStringLiteral("A device name cannot hold control characters or invisible formatting "
                                        "characters (such as marks that change the text direction)."));
    if (string.toUtf8().size() > qsizetype(maximumLength_))
        return localized(QStringLiteral("The name is too long: a device name has at most %1 bytes (%1 English "
                                        "letters, fewer letters of other scripts)."))
            .arg(maximumLength_);
    return std::nullopt;
}

bool TVKBonjourNameStringFormatter::isPartialStringValid(const QString &string) const {
    return isPartialStringValidForDisplay(string) && !string.trimmed().isEmpty();
}

} // namespace pravon
