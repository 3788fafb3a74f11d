// Reader of the maker's vendor-specific 802.11 information element that a device in Wi-Fi setup
// mode puts into the beacon of its setup network: status flags, model, serial number, UUID and
// the supported 5 GHz channels. The input is outside data: every length is checked against the
// bytes that remain, texts are bounded by their element, and a malformed element list yields no
// fields at all. The maker's organisationally unique identifier is a setting
// ("WiFiSetupVendorOUI", six hexadecimal digits; DefaultVendorOUI without one).
// Immutable after parsing; any thread.
#pragma once

#include "devicekit/url/VKUUID.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class TVKInformationElementsParser {
public:
    static inline const QString VendorOUISettingKey = QStringLiteral("WiFiSetupVendorOUI");
    static inline const QString DefaultVendorOUI = QStringLiteral("0A517E");
    static constexpr quint8 VendorSpecificElementID = 221;
    // The largest element list read (a beacon's elements fit in a frame far below this).
    static constexpr qsizetype kMaxDataSize = 8192;

    // One element or sub-element: its type and the bytes of its body.
    struct TLV {
        quint8 type = 0;
        QByteArray value;
    };

    // Parses with the configured OUI; never null (fields unset when nothing was found).
    static std::shared_ptr<TVKInformationElementsParser>
    parsedInformationElementsFromData(const QByteArray &data);
    // Parses with the given 3-byte OUI.
    TVKInformationElementsParser(const QByteArray &data, const QByteArray &vendorOUI);
    explicit TVKInformationElementsParser(const QByteArray &data);

    // The configured OUI as 3 bytes (the default when the setting is missing or malformed).
    static QByteArray vendorOUI();

    // Walks type-length-value structures; false as soon as a header or a body runs past the end
    // (the block has then seen the structures before the fault).
    static bool enumerateStructuresWithBytes(
        const char *bytes, qsizetype length,
        const std::function<void(quint8 type, const char *body, quint8 length)> &block);
    // The structures of the listed types; nullopt when the walk fails.
    static std::optional<QList<TLV>> TLVStructuresFromData(const QByteArray &data,
                                                           const QList<quint8> &types);
    static std::optional<QList<TLV>> TLVStructuresFromIEStructure(const char *bytes, qsizetype length,
                                                                  const QList<quint8> &types);
    // The bytes up to the first zero byte as ASCII; null for an empty text or a leading zero.
    static QString stringFromNullTerminatedUTF8String(const QByteArray &bytes);
    // The first 4 bytes as a big-endian bit field; nullopt for fewer bytes or no channel.
    static std::optional<QList<int>> supported5GHzChannelsFromData(const QByteArray &bytes);
    // The channels of the set bits 0 to 27 in table order; nullopt when none is set.
    static std::optional<QList<int>> supported5GHzChannelsFromBitField(quint32 bitField);
    static const QList<int> &fiveGHzChannelTable();

    const QByteArray &data() const { return data_; }
    std::optional<bool> STAIsConfigured() const { return STAIsConfigured_; }
    std::optional<bool> STAIsConnected() const { return STAIsConnected_; }
    std::optional<bool> USBIsConnected() const { return USBIsConnected_; }
    const QString &deviceModelName() const { return deviceModelName_; }
    const QString &deviceSerialNumber() const { return deviceSerialNumber_; }
    const std::optional<VKUUID> &deviceUUID() const { return deviceUUID_; }
    std::optional<bool> supports5GHzNetwork() const { return supports5GHzNetwork_; }
    const std::optional<QList<int>> &supported5GHzChannels() const { return supported5GHzChannels_; }

private:
    void parse(const QByteArray &vendorOUI);
    void applySubElement(const TLV &element);

    QByteArray data_;
    std::optional<bool> STAIsConfigured_;
    std::optional<bool> STAIsConnected_;
    std::optional<bool> USBIsConnected_;
    QString deviceModelName_;
    QString deviceSerialNumber_;
    std::optional<VKUUID> deviceUUID_;
    std::optional<bool> supports5GHzNetwork_;
    std::optional<QList<int>> supported5GHzChannels_;
};

} // namespace pravon
