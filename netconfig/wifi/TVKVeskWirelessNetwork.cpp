#include "netconfig/wifi/TVKVeskWirelessNetwork.h"

#include "base/core/TVKBonjourPrinting1284DeviceID.h"
#include "platform/foundation/Bundle.h"

namespace pravon {

TVKVeskWirelessNetwork::TVKVeskWirelessNetwork(QString SSID, QString BSSID, double signalStrength,
                                               const QString &encryptionType, QString communicationMode,
                                               bool discoverable)
    : SSID_(std::move(SSID)), BSSID_(std::move(BSSID)), signalStrength_(signalStrength),
      encryptionType_(encryptionType.isNull() ? QStringLiteral("none") : encryptionType),
      communicationMode_(std::move(communicationMode)), discoverable_(discoverable) {}

QString TVKVeskWirelessNetwork::networkName() const {
    return TVKBonjourPrinting1284DeviceID::com_qz_tarvik_hexBinaryDecodedString(SSID_).value_or(QString());
}

bool TVKVeskWirelessNetwork::isEncrypted() const {
    return encryptionType_ != QLatin1String("none") && encryptionType_ != QLatin1String("unknown");
}

bool TVKVeskWirelessNetwork::isSecurityModelDefined() const {
    return encryptionType_ != QLatin1String("unknown");
}

bool TVKVeskWirelessNetwork::isWPANetwork() const {
    return encryptionType_ == QLatin1String("WPA_PSK") || encryptionType_ == QLatin1String("WPA2") ||
           encryptionType_ == QLatin1String("WPA_PSK_or_WPA2");
}

bool TVKVeskWirelessNetwork::isWEPNetwork() const {
    return encryptionType_ == QLatin1String("WEP");
}

bool TVKVeskWirelessNetwork::isEnterprise() const {
    return encryptionType_ == QLatin1String("WPA_Enterprise") ||
           encryptionType_ == QLatin1String("WPA2_Enterprise");
}

bool TVKVeskWirelessNetwork::hasInfrastructureCommunicationMode() const {
    return communicationMode_ == QLatin1String("infrastructure");
}

QString TVKVeskWirelessNetwork::preferredWPAAuthorization() const {
    if (encryptionType_ == QLatin1String("WPA_PSK"))
        return QStringLiteral("autoWPA");
    if (encryptionType_ == QLatin1String("WPA_Enterprise"))
        return QStringLiteral("WPA");
    if (encryptionType_ == QLatin1String("WPA2") || encryptionType_ == QLatin1String("WPA2_Enterprise"))
        return QStringLiteral("WPA2");
    return {};
}

QString TVKVeskWirelessNetwork::localizedEncryptionType() const {
    return localizedEncryptionForType(encryptionType_);
}

QString TVKVeskWirelessNetwork::localizedEncryptionForType(const QString &type) {
    if (type.isEmpty())
        return type;
    const auto &table = localizedEncryptionTypes();
    const auto found = table.constFind(type.toLower());
    return found == table.constEnd() ? type : found.value();
}

const QMap<QString, QString> &TVKVeskWirelessNetwork::localizedEncryptionTypes() {
    static const QMap<QString, QString> table = [] {
        const Bundle &bundle = Bundle::mainBundle();
        // Without a translation the bundle answers the English text.
        const auto text = [&](const char *key, const char *english) {
            return bundle.localizedString(QString::fromLatin1(key), QString::fromLatin1(english));
        };
        return QMap<QString, QString>{
            {QStringLiteral("none"), text("none", "None")},
            {QStringLiteral("wpa_psk_or_wpa2"), text("wpa_psk_or_wpa2", "WPA/WPA2 Personal")},
            {QStringLiteral("wpa_enterprise"), text("wpa_enterprise", "WPA Enterprise")},
            {QStringLiteral("wpa2_enterprise"), text("wpa2_enterprise", "WPA2 Enterprise")},
            {QStringLiteral("wpa"), text("wpa_psk", "WPA Personal")},
            {QStringLiteral("wpa_psk"), text("wpa_psk", "WPA Personal")},
            {QStringLiteral("wpa2"), text("wpa2", "WPA2 Personal")},
            {QStringLiteral("wpa2_psk"), text("wpa2", "WPA2 Personal")},
        };
    }();
    return table;
}

} // namespace pravon
