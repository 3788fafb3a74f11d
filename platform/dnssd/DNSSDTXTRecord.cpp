/*
 * Walks a TXT record string by string into a dictionary, and writes such strings from a list of
 * entries. A bad length or an oversized record fails the whole decode, while an entry with an
 * unusable key is passed over.
 */
#include "platform/dnssd/DNSSDTXTRecord.h"

#include <QSet>
#include <QStringDecoder>

namespace pravon {

std::optional<DNSSDTXTRecord::Dictionary> DNSSDTXTRecord::dictionaryFromTXTRecordData(const QByteArray &data) {
    if (data.size() > DNSSDTXTRecordLimits::MaxRecordSize)
        return std::nullopt;
    Dictionary dictionary;
    QSet<QString> foldedKeys;
    qsizetype at = 0;
    qsizetype entries = 0;
    while (at < data.size()) {
        const qsizetype length = quint8(data.at(at));
        ++at;
        // With a length byte of 5 and only 3 bytes left the record is rejected here; mid() would
        // otherwise quietly return a shortened entry.
        if (length > data.size() - at)
            return std::nullopt;
        const QByteArray entry = data.mid(at, length);
        at += length;
        if (entry.isEmpty())
            continue;
        // Entries skipped below for their key count too, empty ones do not. Past the limit the
        // pairs read so far are returned, and the remaining bytes are not checked.
        if (++entries > DNSSDTXTRecordLimits::MaxEntries)
            break;
        const qsizetype equals = entry.indexOf('=');
        const QByteArray keyBytes = equals < 0 ? entry : entry.left(equals);
        if (keyBytes.isEmpty())
            continue;
        // Stateless: a key that ends inside a UTF-8 sequence is an error, not a wait for more.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString key = decoder.decode(keyBytes);
        if (decoder.hasError() || key.isEmpty())
            continue;
        const QString folded = key.toCaseFolded();
        if (foldedKeys.contains(folded))
            continue;
        // The folded form serves only the comparison: "Note=1" followed by "note=2" leaves the
        // single key "Note" with value "1".
        foldedKeys.insert(folded);
        if (equals < 0)
            dictionary.insert(key, std::nullopt);
        else
            dictionary.insert(key, entry.mid(equals + 1));
    }
    return dictionary;
}

QByteArray DNSSDTXTRecord::dataFromEntries(const QList<QByteArray> &entries) {
    QByteArray data;
    for (const QByteArray &entry : entries) {
        const QByteArray cut = entry.left(255);
        data.append(char(cut.size()));
        data.append(cut);
    }
    if (data.isEmpty())
        data.append('\0');
    return data;
}

} // namespace pravon
