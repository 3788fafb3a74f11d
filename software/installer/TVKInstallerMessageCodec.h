// The wire form of one installer-channel message (one SOCK_SEQPACKET datagram):
//
//   offset 0  4 bytes  magic "QZI1"
//   offset 4  4 bytes  message identifier (TVKInstallerMessageID), little-endian
//   offset 8  4 bytes  payload length, little-endian
//   offset 12          the payload (UTF-8 text, the package list, or the ready message's nonce)
//
// The decoder takes outside input: every field is checked, the datagram must be exactly as long
// as its header says, the payload is bounded by MaxPayloadBytes and a ready message carries at
// most MaxReadyNonceBytes (its nonce, TVKInstallerChannel). Pure functions; any thread.
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace pravon {

struct TVKInstallerMessage {
    std::uint32_t identifier = 0;
    QByteArray payload;
};

class TVKInstallerMessageCodec {
public:
    static inline const QString ErrorDomain = QStringLiteral("pravon.InstallerChannel");
    enum ErrorCode {
        Truncated = 1,          // shorter than the header
        BadMagic = 2,           // not a message of this channel
        UnknownIdentifier = 3,  // an identifier outside 0..7
        LengthMismatch = 4,     // the datagram is not header + payload length long
        TooLarge = 5,           // the payload is longer than MaxPayloadBytes
        UnexpectedPayload = 6,  // a ready message with a payload longer than a nonce
    };
    static constexpr qsizetype HeaderBytes = 12;
    static constexpr qsizetype MaxPayloadBytes = 60 * 1024;
    static constexpr qsizetype MaxDatagramBytes = HeaderBytes + MaxPayloadBytes;
    static constexpr qsizetype MaxReadyNonceBytes = 64;

    // The datagram of a message; the payload must not exceed MaxPayloadBytes (callers split).
    static QByteArray encode(std::uint32_t identifier, QByteArrayView payload = {});
    static Result<TVKInstallerMessage> decode(QByteArrayView datagram);

    // The length of the longest prefix of `bytes` (at most `limit` bytes) that ends on a UTF-8
    // character boundary: a character that the limit (or the end of `bytes`) cuts is left for
    // the next piece, so a text cut there stays valid in both pieces.
    static qsizetype utf8PrefixLength(QByteArrayView bytes, qsizetype limit);
};

} // namespace pravon
