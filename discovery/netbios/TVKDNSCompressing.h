// The first-level encoding of NetBIOS names (RFC 1001, 14.1): every byte becomes two letters,
// 'A' plus its high four bits and 'A' plus its low four bits. Stateless; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace pravon {

class TVKDNSCompressing {
public:
    // The encoding of the name's ASCII bytes (a 16-character name gives 32 letters A to P);
    // nullopt when the name holds a character outside ASCII.
    static std::optional<QByteArray> compressedDataWithName(const QString &name);
    // The reverse: nullopt for an odd length or any byte outside 'A'..'P', or a decoded byte
    // outside ASCII; empty data gives the empty text.
    static std::optional<QString> decompressedNameWithData(const QByteArray &data);
};

} // namespace pravon
