// One Wi-Fi network as the computer's scan reports it: security modes, band, channel and signal,
// and the conversions network configuration needs (the Vesk encryption type, the localized
// security text, the device's view of the network). Immutable value; any thread.
#pragma once

#include "netconfig/wifi/ITVKWirelessNetwork.h"
#include "netconfig/wifi/TVKVeskWirelessNetwork.h"
#include "netconfig/wifi/TVKWirelessScanRecord.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class TVKWirelessNetwork;
using TVKWirelessNetworkPtr = std::shared_ptr<const TVKWirelessNetwork>;

class TVKWirelessNetwork : public ITVKWirelessNetwork {
public:
    // Security mode names.
    static inline const QString SecurityNone = QStringLiteral("TVKWirelessSecurityNone");
    static inline const QString SecurityWEP = QStringLiteral("TVKWirelessSecurityWEP");
    static inline const QString SecurityWPAPersonal = QStringLiteral("TVKWirelessSecurityWPAPersonal");
    static inline const QString SecurityWPAPersonalMixed =
        QStringLiteral("TVKWirelessSecurityWPAPersonalMixed");
    static inline const QString SecurityWPA2Personal = QStringLiteral("TVKWirelessSecurityWPA2Personal");
    static inline const QString SecurityPersonal = QStringLiteral("TVKWirelessSecurityPersonal");
    static inline const QString SecurityDynamicWEP = QStringLiteral("TVKWirelessSecurityDynamicWEP");
    static inline const QString SecurityWPAEnterprise = QStringLiteral("TVKWirelessSecurityWPAEnterprise");
    static inline const QString SecurityWPAEnterpriseMixed =
        QStringLiteral("TVKWirelessSecurityWPAEnterpriseMixed");
    static inline const QString SecurityWPA2Enterprise = QStringLiteral("TVKWirelessSecurityWPA2Enterprise");
    static inline const QString SecurityEnterprise = QStringLiteral("TVKWirelessSecurityEnterprise");

    // Looks up the stored password of a network by its name bytes; nullopt when there is none.
    using KeychainLookup = std::function<std::optional<QString>(const QByteArray &ssid)>;

    explicit TVKWirelessNetwork(TVKWirelessScanRecord record);
    // A network of explicit values (used where no scan record exists, and by tests).
    TVKWirelessNetwork(QString name, QString BSSID, double signalStrength, QSet<QString> securityModes,
                       int channelBand, std::optional<int> channelNumber, bool infrastructure = true);

    bool isInfrastructure() const { return infrastructure_; }
    double signalStrength() const override { return signalStrength_; }
    const QString &name() const { return name_; }
    const QString &BSSID() const { return BSSID_; }
    const QSet<QString> &securityModes() const { return securityModes_; }
    const QByteArray &informationElements() const { return record_.informationElements; }
    const TVKWirelessScanRecord &info() const { return record_; }
    // 1 the 2.4 GHz band, -1 the 5 GHz band, 0 another or unknown band.
    int channelBand() const { return channelBand_; }
    std::optional<int> channelNumber() const { return channelNumber_; }

    QString networkName() const override { return name_; }
    bool isSecurityModelDefined() const override;
    bool isEncrypted() const override;
    bool isEnterprise() const;
    QString localizedEncryptionType() const;
    QString preferredVeskEncryptionType() const;
    TVKVeskWirelessNetworkPtr VeskNetwork() const;
    // The stored password for the network through `lookup` (which may block); nullopt without
    // the name's bytes or without a password.
    std::optional<QString> requestKeychainForPassword(const KeychainLookup &lookup) const;
    QString description() const;

    static double signalStrengthForRSSI(int rssi) { return (rssi + 120) / 120.0; }
    static int channelBandForCoreNetwork(const TVKWirelessScanRecord &record);
    static const QMap<int, QString> &knownSecurityModes();
    static const QMap<QString, QString> &VeskEncryptionTypes();
    static const QMap<QString, QString> &localizedEncryptionTypes();
    static const QList<QString> &encryptionTypesSubstitutionOrder();

private:
    QString firstOfSubstitutionOrderIn(const QMap<QString, QString> &table) const;

    TVKWirelessScanRecord record_;
    bool infrastructure_ = true;
    double signalStrength_ = 0;
    QString name_;
    QString BSSID_;
    QSet<QString> securityModes_;
    int channelBand_ = 0;
    std::optional<int> channelNumber_;
};

} // namespace pravon
