#include "netconfig/wifi/TVKHostSearchFieldFormatter.h"

#include <algorithm>

namespace pravon {

std::optional<QString> TVKHostSearchFieldFormatter::stringForObjectValue(const QVariant &value) const {
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool TVKHostSearchFieldFormatter::getObjectValue(QVariant *objectValue, const QString &string,
                                                 QString *) const {
    if (objectValue)
        *objectValue = string;
    return true;
}

bool TVKHostSearchFieldFormatter::isPartialStringValid(QString *partialString, Range *proposedSelectedRange,
                                                       const QString &originalString,
                                                       Range originalSelectedRange, QString *) const {
    const qsizetype limit = maxTextLength();
    if (partialString->size() <= limit)
        return true;
    // Pasting at the end of the previous text (which still had room, or whose selection was
    // being replaced) keeps the first part of what was pasted.
    const bool atEnd = originalSelectedRange.location + originalSelectedRange.length == originalString.size();
    if (atEnd && (originalString.size() < limit || originalSelectedRange.length > 0))
        *partialString = partialString->left(limit);
    if (proposedSelectedRange) {
        proposedSelectedRange->length = 0;
        proposedSelectedRange->location = std::min(proposedSelectedRange->location, limit);
    }
    return false;
}

} // namespace pravon
