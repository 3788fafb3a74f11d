#include "base/core/TVKBonjourPrinting1284DeviceID.h"

#include "platform/foundation/HexDigits.h"
#include "platform/foundation/PercentDecoding.h"

#include <QStringDecoder>

namespace pravon::TVKBonjourPrinting1284DeviceID {

namespace {

constexpr char32_t MaxCodePoint = 0x10FFFF;
constexpr char32_t ReplacementCharacter = 0xFFFD;

bool isValidUtf16(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Percent escapes decoded as UTF-8; nullopt when an escape is malformed or the bytes are no
// UTF-8 (the caller then keeps the text).
std::optional<QString> removePercentEncoding(const QString &text) {
    if (!text.contains(QLatin1Char('%')))
        return text;
    return percentDecodedUTF8(text);
}

struct Entity {
    QLatin1String name;
    QChar character;
};
const Entity entities[] = {
    {QLatin1String("&nbsp;"), QChar(u' ')}, {QLatin1String("&amp;"), QChar(u'&')},
    {QLatin1String("&apos;"), QChar(u'\'')}, {QLatin1String("&quot;"), QChar(u'"')},
    {QLatin1String("&lt;"), QChar(u'<')},    {QLatin1String("&gt;"), QChar(u'>')},
};

// At text[pos] == '&': the length consumed by a numeric reference and its code point, or 0.
qsizetype scanNumericReference(const QString &text, qsizetype pos, char32_t &codePoint) {
    qsizetype i = pos + 1;
    if (i >= text.size() || text.at(i) != QLatin1Char('#'))
        return 0;
    ++i;
    int base = 10;
    if (i < text.size() && text.at(i) == QLatin1Char('x')) {
        base = 16;
        ++i;
    }
    const qsizetype digitsStart = i;
    char32_t value = 0;
    bool tooLarge = false;
    while (i < text.size()) {
        const int d = hexDigitValue(text.at(i).unicode());
        if (d < 0 || d >= base)
            break;
        if (!tooLarge) {
            value = value * base + d;
            if (value > MaxCodePoint)
                tooLarge = true;
        }
        ++i;
    }
    if (i == digitsStart || i >= text.size() || text.at(i) != QLatin1Char(';'))
        return 0;
    if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        value = ReplacementCharacter;
    codePoint = value;
    return i + 1 - pos;
}

} // namespace

QString com_qz_tarvik_stringByUnescapingHTMLSymbols(const QString &input) {
    return com_qz_tarvik_stringByUnescapingHTMLEntities(removePercentEncoding(input).value_or(input));
}

QString com_qz_tarvik_stringByUnescapingHTMLEntities(const QString &text) {
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), pos);
        if (amp < 0) {
            result.append(QStringView(text).mid(pos));
            break;
        }
        result.append(QStringView(text).mid(pos, amp - pos));
        pos = amp;
        bool replaced = false;
        for (const Entity &entity : entities) {
            if (QStringView(text).mid(pos).startsWith(entity.name)) {
                result.append(entity.character);
                pos += entity.name.size();
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        char32_t codePoint = 0;
        if (const qsizetype consumed = scanNumericReference(text, pos, codePoint)) {
            const char32_t ucs4[1] = {codePoint};
            result.append(QString::fromUcs4(ucs4, 1));
            pos += consumed;
            continue;
        }
        result.append(QLatin1Char('&'));
        ++pos;
    }
    return result;
}

TVKBoldMarkedText com_qz_tarvik_boldMarkedText(const QString &text) {
    static const QLatin1String open("<b>"), close("</b>");
    TVKBoldMarkedText result;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype start = text.indexOf(open, pos);
        if (start < 0) {
            result.string.append(QStringView(text).mid(pos));
            break;
        }
        result.string.append(QStringView(text).mid(pos, start - pos));
        pos = start + open.size();
        qsizetype end = text.indexOf(close, pos);
        if (end < 0)
            end = text.size();
        if (end > pos) {
            result.boldRanges.append({result.string.size(), end - pos});
            result.string.append(QStringView(text).mid(pos, end - pos));
        }
        pos = end < text.size() ? end + close.size() : end;
    }
    return result;
}

std::optional<QString> com_qz_tarvik_hexBinaryEncodedString(const QString &text) {
    if (!isValidUtf16(text))
        return std::nullopt;
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

std::optional<QByteArray> com_qz_tarvik_hexBinaryDecodedData(const QString &text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int hi = hexDigitValue(text.at(i).unicode());
        const int lo = hexDigitValue(text.at(i + 1).unicode());
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(hi * 16 + lo));
    }
    return bytes;
}

std::optional<QString> com_qz_tarvik_hexBinaryDecodedString(const QString &text) {
    const std::optional<QByteArray> bytes = com_qz_tarvik_hexBinaryDecodedData(text);
    if (!bytes)
        return std::nullopt;
    return decodeUtf8(*bytes);
}

} // namespace pravon::TVKBonjourPrinting1284DeviceID
