/*
 * Resolves the escapes into raw bytes first and reads the finished byte string as UTF-8
 * afterwards, since one character may span several escapes: "%C3%A9" is two bytes but one letter.
 */
#include "platform/foundation/PercentDecoding.h"

#include "platform/foundation/HexDigits.h"

#include <QByteArray>
#include <QStringDecoder>

namespace pravon {

std::optional<QString> percentDecodedUTF8(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%') {
            bytes.append(utf8.at(i));
            continue;
        }
        // Two bytes must follow the percent sign: in "a%4", i is 1 and 3 >= 3, so decoding fails.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int hi = hexDigitValue(utf8.at(i + 1)), lo = hexDigitValue(utf8.at(i + 2));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of input awaiting more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace pravon
