/*
 * Turns ASCII text into pairs of letters and back, one pair for each character, and gives up on
 * the whole input at the first character it cannot convert.
 */
#include "discovery/netbios/TVKDNSCompressing.h"

namespace pravon {

std::optional<QByteArray> TVKDNSCompressing::compressedDataWithName(const QString &name) {
    QByteArray result;
    result.reserve(name.size() * 2);
    for (const QChar c : name) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
        const auto byte = static_cast<unsigned char>(c.unicode());
        // For example 'A' (0x41) becomes "EB", a blank (0x20) "CA" and 0x00 "AA".
        result.append(char('A' + (byte >> 4)));
        result.append(char('A' + (byte & 0x0F)));
    }
    return result;
}

std::optional<QString> TVKDNSCompressing::decompressedNameWithData(const QByteArray &data) {
    if (data.size() % 2 != 0)
        return std::nullopt;
    QString result;
    result.reserve(data.size() / 2);
    for (qsizetype i = 0; i < data.size(); i += 2) {
        const char high = data[i];
        const char low = data[i + 1];
        if (high < 'A' || high > 'P' || low < 'A' || low > 'P')
            return std::nullopt;
        const int byte = (high - 'A') * 16 + (low - 'A');
        // A first letter from 'I' on lands here: "IA" gives 8 * 16 + 0 = 128.
        if (byte > 0x7F)
            return std::nullopt;
        result.append(QChar(byte));
    }
    return result;
}

} // namespace pravon
