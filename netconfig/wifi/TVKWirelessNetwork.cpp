#include "netconfig/wifi/TVKWirelessNetwork.h"

#include "platform/foundation/Bundle.h"

#include <algorithm>

namespace pravon {

TVKWirelessNetwork::TVKWirelessNetwork(TVKWirelessScanRecord record)
    : record_(std::move(record)), infrastructure_(!record_.ibss),
      signalStrength_(signalStrengthForRSSI(record_.rssi)), BSSID_(record_.BSSID),
      channelBand_(channelBandForCoreNetwork(record_)), channelNumber_(record_.channel) {
    // A hidden network has no name; a name whose bytes are not UTF-8 keeps what decodes.
    if (!record_.ssid.isEmpty())
        name_ = QString::fromUtf8(record_.ssid);
    const auto &known = knownSecurityModes();
    for (auto it = known.constBegin(); it != known.constEnd(); ++it)
        if (record_.supportsSecurity(it.key()))
            securityModes_.insert(it.value());
}

TVKWirelessNetwork::TVKWirelessNetwork(QString name, QString BSSID, double signalStrength,
                                       QSet<QString> securityModes, int channelBand,
                                       std::optional<int> channelNumber, bool infrastructure)
    : infrastructure_(infrastructure), signalStrength_(signalStrength), name_(std::move(name)),
      BSSID_(std::move(BSSID)), securityModes_(std::move(securityModes)), channelBand_(channelBand),
      channelNumber_(channelNumber) {
    record_.ssid = name_.toUtf8();
    record_.BSSID = BSSID_;
    record_.channel = channelNumber_;
    record_.ibss = !infrastructure;
}

int TVKWirelessNetwork::channelBandForCoreNetwork(const TVKWirelessScanRecord &record) {
    switch (record.band) {
    case TVKWirelessScanRecord::Band::Band2GHz:
        return 1;
    case TVKWirelessScanRecord::Band::Band5GHz:
        return -1;
    default:
        return 0;
    }
}

const QMap<int, QString> &TVKWirelessNetwork::knownSecurityModes() {
    static const QMap<int, QString> table{
        {0, SecurityNone},
        {1, SecurityWEP},
        {2, SecurityWPAPersonal},
        {3, SecurityWPAPersonalMixed},
        {4, SecurityWPA2Personal},
        {5, SecurityPersonal},
        {6, SecurityDynamicWEP},
        {7, SecurityWPAEnterprise},
        {8, SecurityWPAEnterpriseMixed},
        {9, SecurityWPA2Enterprise},
        {10, SecurityEnterprise},
    };
    return table;
}

const QMap<QString, QString> &TVKWirelessNetwork::VeskEncryptionTypes() {
    static const QMap<QString, QString> table{
        {SecurityNone, QStringLiteral("none")},
        {SecurityWEP, QStringLiteral("WEP")},
        {SecurityWPA2Personal, QStringLiteral("WPA2")},
        {SecurityWPAPersonal, QStringLiteral("WPA_PSK")},
        {SecurityWPAPersonalMixed, QStringLiteral("WPA_PSK_or_WPA2")},
        {SecurityDynamicWEP, QStringLiteral("WEP")},
        {SecurityWPAEnterprise, QStringLiteral("WPA_Enterprise")},
        {SecurityWPA2Enterprise, QStringLiteral("WPA2_Enterprise")},
        {SecurityEnterprise, QStringLiteral("WPA_Enterprise")},
    };
    return table;
}

const QMap<QString, QString> &TVKWirelessNetwork::localizedEncryptionTypes() {
    static const QMap<QString, QString> table = [] {
        const Bundle &bundle = Bundle::mainBundle();
        // Without a translation the bundle answers the English text.
        const auto text = [&](const char *key, const char *english) {
            return bundle.localizedString(QString::fromLatin1(key), QString::fromLatin1(english));
        };
        return QMap<QString, QString>{
            {SecurityNone, text("none", "None")},
            {SecurityWPA2Personal, text("wpa2", "WPA2 Personal")},
            {SecurityWPAPersonal, text("wpa_psk", "WPA Personal")},
            {SecurityWPAPersonalMixed, text("wpa_psk_or_wpa2", "WPA/WPA2 Personal")},
            {SecurityWPAEnterprise, text("wpa_enterprise", "WPA Enterprise")},
            {SecurityWPA2Enterprise, text("wpa2_enterprise", "WPA2 Enterprise")},
            {SecurityEnterprise, text("wpa_enterprise", "WPA Enterprise")},
            {SecurityWEP, QStringLiteral("WEP")},
            {SecurityDynamicWEP, QStringLiteral("WEP")},
        };
    }();
    return table;
}

const QList<QString> &TVKWirelessNetwork::encryptionTypesSubstitutionOrder() {
    static const QList<QString> order{
        SecurityNone, SecurityWPA2Personal, SecurityWPAPersonal,    SecurityWPAPersonalMixed,
        SecurityWEP,  SecurityDynamicWEP,   SecurityWPA2Enterprise, SecurityEnterprise};
    return order;
}

bool TVKWirelessNetwork::isSecurityModelDefined() const {
    return !securityModes_.isEmpty();
}

bool TVKWirelessNetwork::isEncrypted() const {
    return isSecurityModelDefined() && !securityModes_.contains(SecurityNone);
}

bool TVKWirelessNetwork::isEnterprise() const {
    for (const QString &mode : {SecurityNone, SecurityWEP, SecurityWPAPersonal, SecurityWPAPersonalMixed,
                                SecurityWPA2Personal, SecurityDynamicWEP})
        if (securityModes_.contains(mode))
            return false;
    return true;
}

QString TVKWirelessNetwork::firstOfSubstitutionOrderIn(const QMap<QString, QString> &table) const {
    for (const QString &mode : encryptionTypesSubstitutionOrder()) {
        if (!securityModes_.contains(mode))
            continue;
        const auto found = table.constFind(mode);
        if (found != table.constEnd() && !found.value().isNull())
            return found.value();
    }
    return {};
}

QString TVKWirelessNetwork::localizedEncryptionType() const {
    return firstOfSubstitutionOrderIn(localizedEncryptionTypes());
}

QString TVKWirelessNetwork::preferredVeskEncryptionType() const {
    return firstOfSubstitutionOrderIn(VeskEncryptionTypes());
}

TVKVeskWirelessNetworkPtr TVKWirelessNetwork::VeskNetwork() const {
    // The device joins by the name's bytes as the air carries them, which need not be UTF-8: the
    // shown name (decoded, with replacement characters) would name another network.
    const QString ssid = QString::fromLatin1(record_.ssid.toHex().toUpper());
    return std::make_shared<TVKVeskWirelessNetwork>(
        ssid, BSSID_, signalStrength_, preferredVeskEncryptionType(),
        infrastructure_ ? QStringLiteral("infrastructure") : QStringLiteral("adHoc"), true);
}

std::optional<QString> TVKWirelessNetwork::requestKeychainForPassword(const KeychainLookup &lookup) const {
    if (record_.ssid.isEmpty() || !lookup)
        return std::nullopt;
    return lookup(record_.ssid);
}

QString TVKWirelessNetwork::description() const {
    QStringList modes(securityModes_.begin(), securityModes_.end());
    modes.sort();
    const QString band = channelBand_ == 1    ? QStringLiteral("2GHz band")
                         : channelBand_ == -1 ? QStringLiteral("5GHz band")
                                              : QStringLiteral("Unknown band");
    return QStringLiteral("%1: (%2), %3").arg(name_, modes.join(QStringLiteral(", ")), band);
}

} // namespace pravon
