// DNS-SD TXT records in their wire form: a sequence of length-prefixed strings "key=value"
// (RFC 6763, section 6). Decoding turns one into a dictionary; encoding builds one (the
// simulated backend and tests use it). Stateless; any thread. The data comes from the network,
// so decoding bounds what it reads.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace pravon {

namespace DNSSDTXTRecordLimits {
// A TXT record travels in one DNS resource record, whose data length is 16 bits.
inline constexpr qsizetype MaxRecordSize = 65535;
// Entries read at most (each takes at least two bytes, so a full record could hold 32767).
inline constexpr qsizetype MaxEntries = 1024;
} // namespace DNSSDTXTRecordLimits

class DNSSDTXTRecord {
public:
    // Key to value: the bytes after the first "=", or nullopt for a key written without "="
    // (a boolean attribute that has no value).
    using Dictionary = QMap<QString, std::optional<QByteArray>>;

    // Nullopt when the data is malformed (an entry's length runs past the end) or larger than
    // MaxRecordSize. Empty entries, entries with an empty key and keys that are not UTF-8 are
    // skipped; of entries whose keys are equal ignoring case only the first counts.
    static std::optional<Dictionary> dictionaryFromTXTRecordData(const QByteArray &data);

    // The wire form of the entries ("key=value" or "key"), each cut to 255 bytes; a record
    // without entries is one empty string (a single zero byte), as DNS-SD requires.
    static QByteArray dataFromEntries(const QList<QByteArray> &entries);
};

} // namespace pravon
