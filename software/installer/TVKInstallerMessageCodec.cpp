/*
 * Packs an identifier and a payload into one datagram with a fixed header, and unpacks it again.
 * encode writes what it is given without checking the size, while decode stops at the first field
 * that fails and returns that field's error code. utf8PrefixLength is for splitting text that is
 * too long for one message.
 */
#include "software/installer/TVKInstallerMessageCodec.h"

#include "software/installer/TVKInstallerChannel.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace pravon {

namespace {

constexpr char kCodecMagic[4] = {'Q', 'Z', 'I', '1'};

Error codecError(int code, const char *text) {
    return Error::make(TVKInstallerMessageCodec::ErrorDomain, code, QString::fromLatin1(text));
}

} // namespace

QByteArray TVKInstallerMessageCodec::encode(std::uint32_t identifier, QByteArrayView payload) {
    // Left uninitialized because the three header fields and the payload together write every
    // byte.
    QByteArray datagram(HeaderBytes + payload.size(), Qt::Uninitialized);
    char *p = datagram.data();
    std::memcpy(p, kCodecMagic, 4);
    qToLittleEndian<quint32>(identifier, p + 4);
    qToLittleEndian<quint32>(quint32(payload.size()), p + 8);
    if (!payload.isEmpty())
        std::memcpy(p + HeaderBytes, payload.data(), size_t(payload.size()));
    return datagram;
}

Result<TVKInstallerMessage> TVKInstallerMessageCodec::decode(QByteArrayView datagram) {
    if (datagram.size() < HeaderBytes)
        return codecError(Truncated, "message shorter than its header");
    const char *p = datagram.data();
    if (std::memcmp(p, kCodecMagic, 4) != 0)
        return codecError(BadMagic, "not an installer-channel message");
    const quint32 identifier = qFromLittleEndian<quint32>(p + 4);
    const quint32 length = qFromLittleEndian<quint32>(p + 8);
    if (identifier > TVKInstallerMessageRelayedError)
        return codecError(UnknownIdentifier, "unknown message identifier");
    // Compared as unsigned and before the exact size check, so an overlong claim gives TooLarge
    // even when the datagram itself is short.
    if (length > quint32(MaxPayloadBytes))
        return codecError(TooLarge, "payload longer than the channel allows");
    if (qsizetype(length) != datagram.size() - HeaderBytes)
        return codecError(LengthMismatch, "payload length does not match the message");
    if (identifier == TVKInstallerMessageReady && length > quint32(MaxReadyNonceBytes))
        return codecError(UnexpectedPayload, "ready message with a payload longer than a nonce");
    TVKInstallerMessage message;
    message.identifier = identifier;
    // Copies the bytes, so the message outlives the buffer behind the view.
    message.payload = QByteArray(p + HeaderBytes, qsizetype(length));
    return message;
}

// For the bytes 61 C3 A9, a limit of 2 finds lead byte C3 at index 1, needs 1 + 2 = 3 bytes and
// returns 1; a limit of 3 returns 3. The result is 0 when the first character alone exceeds the
// limit.
qsizetype TVKInstallerMessageCodec::utf8PrefixLength(QByteArrayView bytes, qsizetype limit) {
    const qsizetype end = std::min(limit, bytes.size());
    // Find the lead byte of the last character before `end` (at most three continuation bytes
    // back) and cut in front of it when the character does not fit.
    for (qsizetype i = end - 1; i >= 0 && i >= end - 4; --i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const int length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return i + length > end ? i : end;
    }
    return end;
}

} // namespace pravon
