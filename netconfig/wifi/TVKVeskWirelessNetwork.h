// A Wi-Fi network in the device's terms: the network a device is asked to join, or one the
// device reports. The name travels as hexadecimal digits of its bytes, as Vesk documents carry
// it. Immutable value; any thread (the localized-name table is made once, thread-safe).
#pragma once

#include "netconfig/wifi/ITVKWirelessNetwork.h"

#include <QMap>
#include <QString>
#include <memory>

namespace pravon {

class TVKVeskWirelessNetwork;
using TVKVeskWirelessNetworkPtr = std::shared_ptr<const TVKVeskWirelessNetwork>;

class TVKVeskWirelessNetwork : public ITVKWirelessNetwork {
public:
    // A null encryption type becomes "none". `signalStrength` is 0 to 1, or -1 when unknown.
    TVKVeskWirelessNetwork(QString SSID, QString BSSID, double signalStrength, const QString &encryptionType,
                           QString communicationMode, bool discoverable);

    const QString &SSID() const { return SSID_; }
    const QString &BSSID() const { return BSSID_; }
    double signalStrength() const override { return signalStrength_; }
    const QString &encryptionType() const { return encryptionType_; }
    const QString &communicationMode() const { return communicationMode_; }
    bool isDiscoverable() const { return discoverable_; }

    // The SSID decoded to text; a null string when it is not valid hexadecimal (or not UTF-8).
    QString networkName() const override;
    bool isEncrypted() const override;
    bool isSecurityModelDefined() const override;
    bool isWPANetwork() const;
    bool isWEPNetwork() const;
    bool isEnterprise() const;
    bool hasInfrastructureCommunicationMode() const;
    // "autoWPA", "WPA" or "WPA2" by encryption type; null for the others.
    QString preferredWPAAuthorization() const;
    QString localizedEncryptionType() const;

    // For an empty type the type itself; else the table's text for the type in lower case, or
    // the type itself when the table has none.
    static QString localizedEncryptionForType(const QString &type);
    static const QMap<QString, QString> &localizedEncryptionTypes();

private:
    const QString SSID_;
    const QString BSSID_;
    const double signalStrength_;
    const QString encryptionType_;
    const QString communicationMode_;
    const bool discoverable_;
};

} // namespace pravon
