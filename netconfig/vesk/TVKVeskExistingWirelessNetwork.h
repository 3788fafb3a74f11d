// One network entry of a device document (the network list, or the network an adapter is
// connected to): name, BSSID, security, mode and signal as the device reports them.
// Thread: that of its document.
#pragma once

#include "devicekit/xml/VKXMLElement.h"
#include "netconfig/wifi/TVKVeskWirelessNetwork.h"

namespace pravon {

class TVKVeskExistingWirelessNetwork : public VKXMLElement {
    VK_DECLARE_CLASS()
public:
    // The texts of the children of those local names; null when missing.
    QString SSID() const;
    QString BSSID() const;
    QString encryptionType() const;
    QString communicationMode() const;
    // SignalInfo's SignalStrength, MinSignalStrength and MaxSignalStrength (0, 0 and 5 when missing).
    qint64 signalStrength() const;
    qint64 minimalSignalStrength() const;
    qint64 maximalSignalStrength() const;
    // The entry as a network value, discoverable, with the signal normalised to 0..1 (-1 when
    // the device's numbers make no range or lie outside it).
    TVKVeskWirelessNetworkPtr wirelessNetwork() const;

    // The replacement hook of the documents that hold network entries: this class for an
    // "io:WifiNetwork" element, none for any other.
    static const VKClass *replacementForElementNamed(const QString &name);

private:
    QString childText(const char *localName) const;
    qint64 signalValue(const char *localName, qint64 fallback) const;
};

} // namespace pravon
