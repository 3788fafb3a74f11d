#include "base/core/TVKStringFormatter.h"

namespace pravon {

std::optional<QString> TVKStringFormatter::stringForObjectValue(const QVariant &value) const {
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool TVKStringFormatter::getObjectValue(QVariant *objectValue, const QVariant &string, QString *) const {
    if (string.typeId() != QMetaType::QString)
        return false;
    if (objectValue)
        *objectValue = string.toString();
    return true;
}

bool TVKStringFormatter::isPartialStringValid(const QVariant &partialString, QString *, QString *) const {
    if (partialString.typeId() != QMetaType::QString)
        return false;
    return isPartialStringValidForDisplay(partialString.toString());
}

const QString &TVKStringFormatter::hexDigits() {
    static const QString digits = QStringLiteral("0123456789ABCDEFabcdef");
    return digits;
}

const QString &TVKStringFormatter::printableCharacters() {
    static const QString characters = [] {
        QString s;
        for (char16_t c = 32; c <= 126; ++c)
            s.append(QChar(c));
        return s;
    }();
    return characters;
}

} // namespace pravon
