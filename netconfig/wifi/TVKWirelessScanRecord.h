// One access point as a Wi-Fi scan reports it, independent of the platform service that scanned
// (the network-state layer fills it from NetworkManager and wpa_supplicant's BSS objects): the
// name bytes, BSSID, signal in dBm, channel and band, the privacy flag with the key-management
// suites of the WPA and RSN elements, and the raw 802.11 information elements.
// A plain value; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace pravon {

struct TVKWirelessScanRecord {
    enum class Band { Unknown, Band2GHz, Band5GHz, Other };

    // The security values a record may support, numbered as the network value's table knows them.
    enum Security {
        SecurityNone = 0,
        SecurityWEP = 1,
        SecurityWPAPersonal = 2,
        SecurityWPAPersonalMixed = 3,
        SecurityWPA2Personal = 4,
        SecurityPersonal = 5,
        SecurityDynamicWEP = 6,
        SecurityWPAEnterprise = 7,
        SecurityWPAEnterpriseMixed = 8,
        SecurityWPA2Enterprise = 9,
        SecurityEnterprise = 10,
    };

    QByteArray ssid; // the name's bytes; empty for a hidden network
    QString BSSID;
    int rssi = -120; // dBm
    std::optional<int> channel;
    Band band = Band::Unknown;
    bool ibss = false;    // ad-hoc network
    bool privacy = false; // the capability's privacy bit
    // Key-management suites as wpa_supplicant names them ("wpa-psk", "wpa-eap", "sae", "owe",
    // "wpa-ft-psk", "wpa-psk-sha256", "ieee8021x", ...), of the WPA element and of the RSN element.
    QStringList wpaKeyManagement;
    QStringList rsnKeyManagement;
    QByteArray informationElements;

    // Whether the network offers that security. WPA3 personal (SAE) counts as WPA2 personal, the
    // nearest value a device's profile knows; an OWE network counts as open ("none"), since no
    // password is asked for it.
    bool supportsSecurity(int security) const;
};

} // namespace pravon
