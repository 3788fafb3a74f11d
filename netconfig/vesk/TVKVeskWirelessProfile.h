// The device's active wireless profile ("ActiveWirelessProfile") and the change tickets that
// move the device onto a network: copies of the profile reduced to its Wi-Fi profile, filled
// with the network's name, mode, encryption type, authentication mode and key information. For
// WPA networks several candidates are built, the most likely first, because the values the
// device takes cannot be known in advance. Thread: that of the document. Tickets hold secrets:
// never log them.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"
#include "netconfig/vesk/TVKVeskIOManagementCapabilities.h"
#include "netconfig/wifi/TVKVeskWirelessNetwork.h"

#include <QVariantMap>
#include <optional>

namespace pravon {

class TVKVeskWirelessProfile;
using TVKVeskWirelessProfilePtr = std::shared_ptr<TVKVeskWirelessProfile>;
using TVKVeskProfileTicketList = QList<TVKVeskWirelessProfilePtr>;

class TVKVeskWirelessProfile : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // The candidate tickets in the order the device is offered them; nullopt when none can be made.
    std::optional<TVKVeskProfileTicketList>
    profilesForNetwork(const TVKVeskWirelessNetwork &network, const QVariantMap &authenticationInfo,
                       const TVKVeskIOManagementCapabilities &capabilities) const;
    // The base ticket (SSID and CommunicationMode set), or null when the profile does not hold
    // exactly one AdapterProfile with exactly one WifiProfile.
    TVKVeskWirelessProfilePtr prepareProfileTicket(const TVKVeskWirelessNetwork &network) const;
    // Sets the two values in the ticket's WifiProfile and appends a copy of the key information.
    static void modifyTicket(const TVKVeskWirelessProfilePtr &ticket, const QString &encryptionType,
                             const QString &authenticationMode, const VKXMLElementPtr &keyInfo);
    static TVKVeskWirelessProfilePtr applyNoEncryption(const TVKVeskWirelessProfilePtr &ticket,
                                                       const TVKVeskIOManagementCapabilities &capabilities);
    static TVKVeskWirelessProfilePtr applyWEPEncryption(const TVKVeskWirelessProfilePtr &ticket,
                                                        const TVKVeskWirelessNetwork &network,
                                                        const TVKVeskIOManagementCapabilities &capabilities,
                                                        const VKXMLElementPtr &keyInfo);
    static std::optional<TVKVeskProfileTicketList>
    applyWPAEncryption(const TVKVeskWirelessProfilePtr &ticket, const TVKVeskWirelessNetwork &network,
                       const TVKVeskIOManagementCapabilities &capabilities, const VKXMLElementPtr &keyInfo);
    // The text of io:AdapterProfile/io:WifiProfile/io:FrequencyBand; null when missing.
    QString frequencyBand() const;
    // A single ticket: the network's own type (else WPA_PSK, else AESOrTKIP) with WPA_PSK for a
    // WPA network, as a device with changeable capabilities takes it.
    TVKVeskWirelessProfilePtr profileForNetwork(const TVKVeskWirelessNetwork &network,
                                                const QVariantMap &authenticationInfo,
                                                const TVKVeskIOManagementCapabilities &capabilities) const;

private:
    static VKXMLElementPtr wifiProfileOf(const TVKVeskWirelessProfilePtr &ticket);
    static TVKVeskWirelessProfilePtr copyOf(const TVKVeskWirelessProfilePtr &ticket);
};

} // namespace pravon
