// The IoMgmt capabilities: what the device accepts in a wireless profile (encryption types,
// authentication modes, bands), its 5 GHz channels, and the key-information element built from
// its key capabilities for a network association. Result class of "IoManagementCapabilities".
// Thread: that of the document. The key information holds secrets: never log it.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"
#include "netconfig/wifi/TVKVeskWirelessNetwork.h"

#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace pravon {

class TVKVeskIOManagementCapabilities : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // YES when the encryption-type capability is missing or may be changed.
    bool wirelessProfileSupportsEncryption() const;
    std::optional<QStringList> wirelessProfileCommunicationModes() const;
    std::optional<QStringList> wirelessProfileEncryptionTypes() const;
    std::optional<QStringList> wirelessProfileAuthenticationModes() const;
    std::optional<QStringList> supportedFrequencyBands() const;
    std::optional<QList<int>> supported5GHzChannels() const;

    // The `io:KeyInfo` element for the network: the pass phrase of a WPA network or the keys of a
    // WEP network from `authenticationInfo`; nullptr for another network, and for a WPA "pass
    // phrase" of 64 hexadecimal digits, which is a raw key the profile cannot carry.
    VKXMLElementPtr keyInfoForWirelessNetwork(const TVKVeskWirelessNetwork &network,
                                              const QVariantMap &authenticationInfo) const;
    static VKXMLElementPtr adjustedKeyInfoForKeyInfo(const VKXMLElementPtr &keyInfo,
                                                     const TVKVeskWirelessNetwork &network,
                                                     const VKXMLElementPtr &capabilities,
                                                     const QString &WPAPassPhrase);
    static VKXMLElementPtr adjustedKeyInfoForKeyInfo(const VKXMLElementPtr &keyInfo,
                                                     const VKXMLElementPtr &capabilities,
                                                     const QStringList &WEPKeys);
};

} // namespace pravon
