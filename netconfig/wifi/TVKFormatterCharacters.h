// Character tests shared by the Wi-Fi formatters. Stateless; any thread.
#pragma once

#include "base/core/TVKStringFormatter.h"

namespace pravon::TVKFormatterCharacters {

inline bool consistsOf(const QString &text, const QString &characters) {
    for (const QChar c : text)
        if (!characters.contains(c))
            return false;
    return true;
}
inline bool isPrintable(const QString &text) {
    return consistsOf(text, TVKStringFormatter::printableCharacters());
}
inline bool isHex(const QString &text) {
    return consistsOf(text, TVKStringFormatter::hexDigits());
}

} // namespace pravon::TVKFormatterCharacters
