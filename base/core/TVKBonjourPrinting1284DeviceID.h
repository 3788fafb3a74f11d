// Text helpers shared by the device, network and software code: removing percent escapes and
// HTML entities, finding "<b>" markers, and hexadecimal coding of text and bytes. Stateless;
// any thread. Every input may come from outside (device names, web-service texts), so each
// decoder bounds what it reads.
// The attributed-text forms of the bold markers are in the control kit (TVKBoldMarkerText.h),
// built on the marker parse here.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace pravon::TVKBonjourPrinting1284DeviceID {

// Percent escapes are decoded first (as UTF-8; when the text holds a malformed escape or the
// decoded bytes are no UTF-8, the text is kept as it is), then the entities "&nbsp;" (a plain
// space), "&amp;", "&apos;", "&quot;", "&lt;", "&gt;" and numeric references "&#65;",
// "&#x42;" are replaced. A numeric reference stands for one Unicode code point (characters
// beyond U+FFFF included); a code point that no text may hold (0, a surrogate, above U+10FFFF)
// becomes U+FFFD. Anything else after "&" stays unchanged.
QString com_qz_tarvik_stringByUnescapingHTMLSymbols(const QString &text);
// The same entity and numeric-reference replacement without the percent decoding, for texts
// whose escapes carry meaning (URLs).
QString com_qz_tarvik_stringByUnescapingHTMLEntities(const QString &text);

// The text without its "<b>" and "</b>" markers, with the ranges that were between them.
// Only the exact lower-case markers count; a "<b>" without "</b>" makes the rest bold; a "<b>"
// inside bold text and a "</b>" outside bold text stay in the text as they are.
struct TVKTextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const TVKTextRange &) const = default;
};
struct TVKBoldMarkedText {
    QString string;
    QList<TVKTextRange> boldRanges;
};
TVKBoldMarkedText com_qz_tarvik_boldMarkedText(const QString &text);

// The text's UTF-8 bytes as two upper-case hexadecimal digits each; nullopt when the text
// holds a lone surrogate (it has no UTF-8 form).
std::optional<QString> com_qz_tarvik_hexBinaryEncodedString(const QString &text);
// The bytes of a string of hexadecimal digit pairs (either case, high digit first); nullopt
// for an odd length, a non-digit or non-ASCII text. An empty text gives empty bytes.
std::optional<QByteArray> com_qz_tarvik_hexBinaryDecodedData(const QString &text);
// The decoded bytes read as UTF-8; nullopt when decoding fails or the bytes are no UTF-8.
std::optional<QString> com_qz_tarvik_hexBinaryDecodedString(const QString &text);

} // namespace pravon::TVKBonjourPrinting1284DeviceID
