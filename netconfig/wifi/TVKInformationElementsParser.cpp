#include "netconfig/wifi/TVKInformationElementsParser.h"

#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>

namespace pravon {

namespace {

enum SubElementType : quint8 {
    StatusFlags = 0,
    ModelName = 3,
    SerialNumber = 5,
    DeviceUUID = 6,
    Supported5GHzChannels = 11,
};

constexpr quint8 kConfiguredBit = 0x02;
constexpr quint8 kConnectedBit = 0x04;
constexpr quint8 k5GHzBit = 0x08;
constexpr quint8 kUSBBit = 0x10;
constexpr int kUsedChannelBits = 28;

} // namespace

std::shared_ptr<TVKInformationElementsParser>
TVKInformationElementsParser::parsedInformationElementsFromData(const QByteArray &data) {
    return std::make_shared<TVKInformationElementsParser>(data);
}

TVKInformationElementsParser::TVKInformationElementsParser(const QByteArray &data)
    : TVKInformationElementsParser(data, vendorOUI()) {}

TVKInformationElementsParser::TVKInformationElementsParser(const QByteArray &data,
                                                           const QByteArray &vendorOUI)
    : data_(data) {
    parse(vendorOUI);
}

QByteArray TVKInformationElementsParser::vendorOUI() {
    QString text;
    if (QCoreApplication::instance())
        text = UserDefaults::standard().stringForKey(VendorOUISettingKey);
    text.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (bytes.size() != 3 || text.size() != 6)
        bytes = QByteArray::fromHex(DefaultVendorOUI.toLatin1());
    return bytes;
}

bool TVKInformationElementsParser::enumerateStructuresWithBytes(
    const char *bytes, qsizetype length, const std::function<void(quint8, const char *, quint8)> &block) {
    qsizetype offset = 0;
    while (offset < length) {
        if (length - offset < 2)
            return false;
        const auto type = quint8(bytes[offset]);
        const auto bodyLength = quint8(bytes[offset + 1]);
        offset += 2;
        if (length - offset < bodyLength)
            return false;
        block(type, bytes + offset, bodyLength);
        offset += bodyLength;
    }
    return true;
}

std::optional<QList<TVKInformationElementsParser::TLV>>
TVKInformationElementsParser::TLVStructuresFromIEStructure(const char *bytes, qsizetype length,
                                                           const QList<quint8> &types) {
    QList<TLV> found;
    const bool complete =
        enumerateStructuresWithBytes(bytes, length, [&](quint8 type, const char *body, quint8 size) {
            if (types.contains(type))
                found.append({type, QByteArray(body, size)});
        });
    if (!complete)
        return std::nullopt;
    return found;
}

std::optional<QList<TVKInformationElementsParser::TLV>>
TVKInformationElementsParser::TLVStructuresFromData(const QByteArray &data, const QList<quint8> &types) {
    return TLVStructuresFromIEStructure(data.constData(), data.size(), types);
}

QString TVKInformationElementsParser::stringFromNullTerminatedUTF8String(const QByteArray &bytes) {
    const qsizetype end = bytes.indexOf('\0');
    const QByteArray text = end < 0 ? bytes : bytes.left(end);
    if (text.isEmpty())
        return {};
    for (const char c : text)
        if (quint8(c) >= 0x80)
            return {}; // not ASCII
    return QString::fromLatin1(text);
}

const QList<int> &TVKInformationElementsParser::fiveGHzChannelTable() {
    static const QList<int> table{34,  36,  38,  40,  42,  44,  46,  48,  52,  56,  60,  64,  100, 104,
                                  108, 112, 116, 120, 124, 128, 132, 136, 140, 149, 153, 157, 161, 165};
    return table;
}

std::optional<QList<int>> TVKInformationElementsParser::supported5GHzChannelsFromBitField(quint32 bitField) {
    QList<int> channels;
    for (int bit = 0; bit < kUsedChannelBits; ++bit)
        if (bitField & (quint32(1) << bit))
            channels.append(fiveGHzChannelTable().at(bit));
    if (channels.isEmpty())
        return std::nullopt;
    return channels;
}

std::optional<QList<int>>
TVKInformationElementsParser::supported5GHzChannelsFromData(const QByteArray &bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    const auto *b = reinterpret_cast<const quint8 *>(bytes.constData());
    const quint32 field =
        (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    return supported5GHzChannelsFromBitField(field);
}

void TVKInformationElementsParser::parse(const QByteArray &oui) {
    if (data_.size() > kMaxDataSize || oui.size() != 3)
        return;
    const auto elements = TLVStructuresFromData(data_, {VendorSpecificElementID});
    if (!elements)
        return; // a malformed list yields nothing, not even what came before the fault
    const QList<quint8> types{StatusFlags, ModelName, SerialNumber, DeviceUUID, Supported5GHzChannels};
    for (const TLV &element : *elements) {
        if (element.value.size() < 4 || !element.value.startsWith(oui))
            continue;
        const auto subElements =
            TLVStructuresFromIEStructure(element.value.constData() + 3, element.value.size() - 3, types);
        if (!subElements)
            continue;
        for (const TLV &sub : *subElements)
            applySubElement(sub);
    }
}

void TVKInformationElementsParser::applySubElement(const TLV &element) {
    switch (element.type) {
    case StatusFlags: {
        if (element.value.size() != 4)
            return;
        const auto flags = quint8(element.value.at(3));
        STAIsConfigured_ = (flags & kConfiguredBit) != 0;
        STAIsConnected_ = (flags & kConnectedBit) != 0;
        supports5GHzNetwork_ = (flags & k5GHzBit) != 0;
        USBIsConnected_ = (flags & kUSBBit) != 0;
        return;
    }
    case ModelName:
        deviceModelName_ = stringFromNullTerminatedUTF8String(element.value);
        return;
    case SerialNumber:
        deviceSerialNumber_ = stringFromNullTerminatedUTF8String(element.value);
        return;
    case DeviceUUID:
        deviceUUID_ = VKUUID::UUIDWithData(element.value);
        return;
    case Supported5GHzChannels:
        supported5GHzChannels_ = supported5GHzChannelsFromData(element.value);
        return;
    default:
        return;
    }
}

} // namespace pravon
