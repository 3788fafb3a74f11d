/*
 * Builds a name request and checks a received datagram against it. The request bytes are the only
 * state between the two steps: the identifier and name are read back out of them, so the caller
 * must keep the request it sent. An answer is read strictly front to back, header, name, record
 * fields, then address entries, and a failed check at one stage rejects the whole datagram.
 */
#include "discovery/netbios/TVKNBNSQuery.h"

#include "discovery/netbios/TVKBinaryDecoder.h"
#include "discovery/netbios/TVKBinaryEncoder.h"
#include "discovery/netbios/TVKDNSCompressing.h"

#include <QRandomGenerator>

namespace pravon {

namespace {
// Six 16-bit fields: identifier, flags and four counts.
constexpr int HeaderLength = 12;
constexpr int EncodedNameLength = 32;
} // namespace

std::optional<QString> TVKNBNSQuery::netBIOSNameForHostName(const QString &hostName) {
    QString name = hostName.toUpper();
    // Tested after the upper-casing, which can lengthen the text: "ß" becomes "SS".
    if (name.size() > MaxNameLength)
        return std::nullopt;
    name = name.leftJustified(MaxNameLength, QLatin1Char(' '));
    // Makes 16 characters, which encode to the 32 letters that `nameOfRequest` counts on.
    name.append(QChar(0));
    return name;
}

std::optional<QByteArray> TVKNBNSQuery::requestForHostName(const QString &hostName) {
    // The bound is exclusive, so the identifier covers the full 16-bit range, 0 to 65535.
    return requestForHostName(hostName, std::uint16_t(QRandomGenerator::system()->bounded(0x10000)));
}

std::optional<QByteArray> TVKNBNSQuery::requestForHostName(const QString &hostName, std::uint16_t transactionID) {
    const std::optional<QString> name = netBIOSNameForHostName(hostName);
    if (!name)
        return std::nullopt;
    const std::optional<QByteArray> encoded = TVKDNSCompressing::compressedDataWithName(*name);
    if (!encoded)
        return std::nullopt;
    TVKBinaryEncoder encoder;
    encoder.encodeUnsignedShort(transactionID);
    encoder.encodeUnsignedShort(QueryFlags);
    encoder.encodeUnsignedShort(1); // questions
    encoder.encodeUnsignedShort(0); // answers
    encoder.encodeUnsignedShort(0); // authority records
    encoder.encodeUnsignedShort(0); // additional records
    // Fits the single length byte, as the padded name always encodes to 32 letters.
    encoder.encodeUnsignedByte(std::uint8_t(encoded->size()));
    encoder.encodeData(*encoded);
    encoder.encodeUnsignedByte(0);
    encoder.encodeUnsignedShort(TypeNB);
    encoder.encodeUnsignedShort(ClassIN);
    return encoder.data();
}

std::optional<std::uint16_t> TVKNBNSQuery::transactionIDOfRequest(const QByteArray &request) {
    TVKBinaryDecoder decoder(request);
    const std::uint16_t identifier = decoder.readUnsignedShort();
    if (decoder.overflowOccured())
        return std::nullopt;
    return identifier;
}

std::optional<QString> TVKNBNSQuery::nameOfRequest(const QByteArray &request) {
    // The shortest request that passes has 12 + 1 + 32 = 45 bytes.
    if (request.size() < HeaderLength + 1 + EncodedNameLength)
        return std::nullopt;
    TVKBinaryDecoder decoder(request.mid(HeaderLength));
    return parseResourceRecordName(decoder);
}

// On success the decoder stands just after the encoded name, where the caller goes on with the
// end-of-name byte.
std::optional<QString> TVKNBNSQuery::parseResourceRecordName(TVKBinaryDecoder &decoder) {
    const std::uint8_t length = decoder.readUnsignedByte();
    const std::optional<QByteArray> encoded = decoder.readDataOfLength(length);
    if (!encoded || decoder.overflowOccured())
        return std::nullopt;
    return TVKDNSCompressing::decompressedNameWithData(*encoded);
}

std::optional<QStringList> TVKNBNSQuery::addressesFromResponse(const QByteArray &response, const QByteArray &request) {
    if (response.size() > MaxResponseLength)
        return std::nullopt;
    const std::optional<std::uint16_t> requestID = transactionIDOfRequest(request);
    const std::optional<QString> requestName = nameOfRequest(request);
    if (!requestID || !requestName)
        return std::nullopt;

    // The decoder's overflow flag stays set, so one test after the six reads covers a header cut
    // short anywhere.
    TVKBinaryDecoder decoder(response);
    const std::uint16_t transactionID = decoder.readUnsignedShort();
    const std::uint16_t flags = decoder.readUnsignedShort();
    const std::uint16_t questions = decoder.readUnsignedShort();
    const std::uint16_t answers = decoder.readUnsignedShort();
    const std::uint16_t authorities = decoder.readUnsignedShort();
    const std::uint16_t additionals = decoder.readUnsignedShort();
    // The mask leaves out the bits 0x07F0, so these may vary between responders: 0x8580 masks to
    // 0x8000 and passes, while 0x8583 masks to 0x8003, a non-zero result code, and is refused.
    if (decoder.overflowOccured() || transactionID != *requestID || (flags & ResponseFlagsMask) != ResponseFlags ||
        answers == 0 || questions != 0 || authorities != 0 || additionals != 0)
        return std::nullopt;

    const std::optional<QString> name = parseResourceRecordName(decoder);
    // Both names are compared decoded, with padding and suffix character, so a different suffix is
    // a different name.
    if (!name || decoder.overflowOccured() || *name != *requestName)
        return std::nullopt;

    // The name ends with the root label: a scope label here names another NetBIOS scope than
    // the request's (none), so the answer is not for us.
    const std::uint8_t endOfName = decoder.readUnsignedByte();
    const std::uint16_t type = decoder.readUnsignedShort();
    const std::uint16_t recordClass = decoder.readUnsignedShort();
    decoder.readUnsignedInteger(); // time to live
    const std::uint16_t dataLength = decoder.readUnsignedShort();
    if (decoder.overflowOccured() || endOfName != 0 || type != TypeNB || recordClass != ClassIN)
        return std::nullopt;

    const std::optional<QByteArray> data = decoder.readDataOfLength(dataLength);
    // The datagram must end with this one record.
    if (!data || !decoder.isDecoded())
        return std::nullopt;

    QStringList addresses;
    TVKBinaryDecoder entries(*data);
    // Each round takes one six-byte entry. Twelve bytes give two rounds; thirteen leave one byte
    // over, and the third round overflows and rejects the whole answer. The overflow test inside
    // is needed to end the loop, because `isDecoded` stays false after an overflow. Empty data
    // gives an empty list.
    while (!entries.isDecoded()) {
        const std::uint16_t entryFlags = entries.readUnsignedShort();
        unsigned char address[4] = {};
        entries.readBytes(address, 4);
        if (entries.overflowOccured())
            return std::nullopt;
        const bool group = entryFlags & 0x8000;
        // Bits 14 and 13 hold the node type: 0x4000 gives 2, 0x6000 gives 3. The value 3 is
        // refused before the group test, so a group entry carrying it also rejects the answer.
        const int ownerNodeType = (entryFlags >> 13) & 0x3;
        if (ownerNodeType == 3)
            return std::nullopt;
        // A group name is shared by several hosts, so its address does not identify the one asked
        // for.
        if (group)
            continue;
        addresses.append(QStringLiteral("%1.%2.%3.%4").arg(address[0]).arg(address[1]).arg(address[2]).arg(address[3]));
    }
    return addresses;
}

// An answer holding only group entries still counts, because the list is then empty but present.
bool TVKNBNSQuery::isAnswerToRequest(const QByteArray &response, const QByteArray &request) {
    return addressesFromResponse(response, request).has_value();
}

} // namespace pravon
