/*
 * Makes the tickets that move a device to another Wi-Fi network, by cutting down a copy of its
 * active profile and filling in new values. Both entry points start with prepareProfileTicket(),
 * which leaves one adapter with one Wi-Fi profile; the later steps need that shape to find the
 * element they write. profilesForNetwork() can offer several candidates for a WPA network, while
 * profileForNetwork() settles on one and asks more of the capabilities. The document itself is not
 * changed.
 */
#include "netconfig/vesk/TVKVeskWirelessProfile.h"

#include "base/logging/TVKLog.h"
#include "devicekit/xml/TVKVeskElementEditing.h"
#include "netconfig/vesk/TVKVeskXPath.h"

namespace pravon {

namespace {

// A missing parent or element makes this a silent no-op, so a finished ticket can lack a value for
// which the device's profile has no element.
void setChildText(const VKXMLElementPtr &parent, const char *localName, const QString &value) {
    // Only elements the device's document has are written; none is created.
    if (const auto element = parent ? parent->elementForLocalName(QString::fromLatin1(localName)) : nullptr)
        element->setStringValue(value);
}

// An absent list counts as "not offered". applyWPAEncryption() treats an absent list as no
// restriction and therefore does not use this helper.
bool lists(const std::optional<QStringList> &list, const QString &value) {
    return list && list->contains(value);
}

} // namespace

const VKClass &TVKVeskWirelessProfile::staticClass() {
    static VKClass cls(QStringLiteral("TVKVeskWirelessProfile"), &VKXMLDocument::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskWirelessProfile>()).registered();
    return done;
}

// Goes by position, not by name: the first child of the root's first child. That is sure to be the
// WifiProfile only in a ticket trimmed by prepareProfileTicket().
VKXMLElementPtr TVKVeskWirelessProfile::wifiProfileOf(const TVKVeskWirelessProfilePtr &ticket) {
    const VKXMLElementPtr root = ticket ? ticket->rootElement() : nullptr;
    const auto adapters = root ? root->elements() : VKXMLElementList();
    const auto profiles = adapters.isEmpty() ? VKXMLElementList() : adapters.first()->elements();
    return profiles.isEmpty() ? nullptr : profiles.first();
}

TVKVeskWirelessProfilePtr TVKVeskWirelessProfile::copyOf(const TVKVeskWirelessProfilePtr &ticket) {
    return ticket ? std::dynamic_pointer_cast<TVKVeskWirelessProfile>(ticket->copy()) : nullptr;
}

TVKVeskWirelessProfilePtr
TVKVeskWirelessProfile::prepareProfileTicket(const TVKVeskWirelessNetwork &network) const {
    // The copy keeps the active profile as it was read, so further tickets can be made from it.
    auto ticket = std::dynamic_pointer_cast<TVKVeskWirelessProfile>(copy());
    const VKXMLElementPtr root = ticket ? ticket->rootElement() : nullptr;
    if (!root)
        return nullptr;
    // Trimming comes before counting, since siblings of other names would spoil the test for
    // exactly one. Two AdapterProfile elements give null, because nothing here could choose
    // between them.
    TVKVeskElementEditing::detachElementsNotHavingLocalName(*root, QStringLiteral("AdapterProfile"));
    const auto adapters = root->elements();
    if (adapters.size() != 1)
        return nullptr;
    TVKVeskElementEditing::detachElementsNotHavingLocalName(*adapters.first(), QStringLiteral("WifiProfile"));
    const auto profiles = adapters.first()->elements();
    if (profiles.size() != 1)
        return nullptr;
    const VKXMLElementPtr wifi = profiles.first();
    // Other children, FrequencyBand among them, are dropped. EncryptionType and AuthenticationMode
    // still hold the old network's values until one of the apply steps or profileForNetwork()
    // overwrites them.
    TVKVeskElementEditing::detachElementsNotHavingLocalNames(
        *wifi, {QStringLiteral("SSID"), QStringLiteral("CommunicationMode"), QStringLiteral("EncryptionType"),
                QStringLiteral("AuthenticationMode")});
    setChildText(wifi, "SSID", network.SSID());
    setChildText(wifi, "CommunicationMode", network.communicationMode());
    return ticket;
}

// Changes the ticket in place. The key element is added without removing an earlier one, so call
// this once per ticket. A null keyInfo adds nothing.
void TVKVeskWirelessProfile::modifyTicket(const TVKVeskWirelessProfilePtr &ticket,
                                          const QString &encryptionType, const QString &authenticationMode,
                                          const VKXMLElementPtr &keyInfo) {
    const VKXMLElementPtr wifi = wifiProfileOf(ticket);
    if (!wifi)
        return;
    setChildText(wifi, "EncryptionType", encryptionType);
    setChildText(wifi, "AuthenticationMode", authenticationMode);
    // A copy is added, so the same keyInfo can go into several candidate tickets.
    if (keyInfo)
        wifi->addChild(keyInfo->copy());
}

TVKVeskWirelessProfilePtr
TVKVeskWirelessProfile::applyNoEncryption(const TVKVeskWirelessProfilePtr &ticket,
                                          const TVKVeskIOManagementCapabilities &capabilities) {
    const VKXMLElementPtr wifi = wifiProfileOf(ticket);
    if (!wifi || !lists(capabilities.wirelessProfileEncryptionTypes(), QStringLiteral("none")))
        return nullptr;
    // Written before the authentication mode is checked, so a null result can leave the ticket
    // half changed. The ticket then has to be dropped, as both callers do.
    setChildText(wifi, "EncryptionType", QStringLiteral("none"));
    if (!lists(capabilities.wirelessProfileAuthenticationModes(), QStringLiteral("open")))
        return nullptr;
    setChildText(wifi, "AuthenticationMode", QStringLiteral("open"));
    return ticket;
}

// The network's own encryption type has to be listed; there is no substitute as for WPA. An
// infrastructure network gets "openThenShared", any other "open". With a null keyInfo the ticket
// carries no key element.
TVKVeskWirelessProfilePtr TVKVeskWirelessProfile::applyWEPEncryption(
    const TVKVeskWirelessProfilePtr &ticket, const TVKVeskWirelessNetwork &network,
    const TVKVeskIOManagementCapabilities &capabilities, const VKXMLElementPtr &keyInfo) {
    if (!ticket || !lists(capabilities.wirelessProfileEncryptionTypes(), network.encryptionType()))
        return nullptr;
    modifyTicket(ticket, network.encryptionType(),
                 network.hasInfrastructureCommunicationMode() ? QStringLiteral("openThenShared")
                                                              : QStringLiteral("open"),
                 keyInfo);
    return ticket;
}

// Collects the types and the modes to try and returns one ticket for each pair. A single pair is
// written into the ticket passed in; with more, that ticket is only a template and stays
// unchanged.
std::optional<TVKVeskProfileTicketList> TVKVeskWirelessProfile::applyWPAEncryption(
    const TVKVeskWirelessProfilePtr &ticket, const TVKVeskWirelessNetwork &network,
    const TVKVeskIOManagementCapabilities &capabilities, const VKXMLElementPtr &keyInfo) {
    if (!ticket)
        return std::nullopt;
    const auto listedTypes = capabilities.wirelessProfileEncryptionTypes();
    QStringList types;
    // The network's own type stands alone when it is listed or when there is no list. Otherwise
    // the listed substitutes are taken: for a "WPA_PSK" network and a list of "none", "WPA2" and
    // "AESOrTKIP", the types are "WPA2" and "AESOrTKIP".
    if (!listedTypes || listedTypes->contains(network.encryptionType())) {
        types << network.encryptionType();
    } else {
        for (const char *type : {"WPA_PSK", "WPA2", "AESOrTKIP"})
            if (listedTypes->contains(QLatin1String(type)))
                types << QString::fromLatin1(type);
    }
    const auto listedModes = capabilities.wirelessProfileAuthenticationModes();
    QStringList modes;
    // Without a list both modes are tried. The network's own type plays no part in this choice.
    for (const char *mode : {"WPA_PSK", "WPA2"})
        if (!listedModes || listedModes->contains(QLatin1String(mode)))
            modes << QString::fromLatin1(mode);
    if (types.isEmpty() || modes.isEmpty())
        return std::nullopt;

    if (types.size() == 1 && modes.size() == 1) {
        modifyTicket(ticket, types.first(), modes.first(), keyInfo);
        return TVKVeskProfileTicketList{ticket};
    }
    // The matching pairs first, then every other pair by type and mode.
    QList<std::pair<qsizetype, qsizetype>> pairs;
    // Pairs are formed by index, not by name. Three types and two modes give (0,0), (1,1), then
    // (0,1), (1,0), (2,0), (2,1): six pairs, none twice. The k != j test keeps the first ones from
    // being repeated.
    for (qsizetype i = 0; i < std::min(types.size(), modes.size()); ++i)
        pairs.append({i, i});
    for (qsizetype j = 0; j < types.size(); ++j)
        for (qsizetype k = 0; k < modes.size(); ++k)
            if (k != j)
                pairs.append({j, k});
    TVKVeskProfileTicketList tickets;
    for (const auto &[j, k] : pairs) {
        // Each candidate starts from the untouched template, so none carries the key element added
        // for another.
        auto candidate = copyOf(ticket);
        if (!candidate)
            return std::nullopt;
        modifyTicket(candidate, types.at(j), modes.at(k), keyInfo);
        tickets.append(candidate);
    }
    return tickets;
}

// Failure is always nullopt; a list that is returned holds at least one ticket.
std::optional<TVKVeskProfileTicketList>
TVKVeskWirelessProfile::profilesForNetwork(const TVKVeskWirelessNetwork &network,
                                           const QVariantMap &authenticationInfo,
                                           const TVKVeskIOManagementCapabilities &capabilities) const {
    const auto ticket = prepareProfileTicket(network);
    if (!ticket) {
        TVKLog(LogLevel::Warning, "[Vesk] - The active profile holds no single Wi-Fi profile; no ticket");
        return std::nullopt;
    }
    if (!network.isEncrypted()) {
        if (auto open = applyNoEncryption(ticket, capabilities))
            return TVKVeskProfileTicketList{open};
        TVKLog(LogLevel::Warning, "[Vesk] - The device takes no open network");
        return std::nullopt;
    }
    if (!capabilities.wirelessProfileSupportsEncryption()) {
        TVKLog(LogLevel::Warning, "[Vesk] - The device's profile encryption cannot be changed");
        return std::nullopt;
    }
    const VKXMLElementPtr keyInfo = capabilities.keyInfoForWirelessNetwork(network, authenticationInfo);
    // WEP goes on even when keyInfo is null, whereas the WPA branch below stops.
    if (network.isWEPNetwork()) {
        if (auto wep = applyWEPEncryption(ticket, network, capabilities, keyInfo))
            return TVKVeskProfileTicketList{wep};
        return std::nullopt;
    }
    if (network.isWPANetwork()) {
        if (!keyInfo)
            return std::nullopt; // a raw key: see keyInfoForWirelessNetwork
        return applyWPAEncryption(ticket, network, capabilities, keyInfo);
    }
    TVKLog(LogLevel::Warning, "[Vesk] - No ticket for a network of type %@", network.encryptionType());
    return std::nullopt;
}

QString TVKVeskWirelessProfile::frequencyBand() const {
    return TVKVeskXPath::textAt(*this, QStringLiteral("io:AdapterProfile/io:WifiProfile/io:FrequencyBand"));
}

// Stricter than profilesForNetwork(): an absent list of types or modes refuses a WPA network, the
// support elements have to be changeable, and WEP needs a key element too.
TVKVeskWirelessProfilePtr
TVKVeskWirelessProfile::profileForNetwork(const TVKVeskWirelessNetwork &network,
                                          const QVariantMap &authenticationInfo,
                                          const TVKVeskIOManagementCapabilities &capabilities) const {
    const auto ticket = prepareProfileTicket(network);
    if (!ticket)
        return nullptr;
    if (!network.isEncrypted())
        return applyNoEncryption(ticket, capabilities);
    if (!capabilities.wirelessProfileSupportsEncryption())
        return nullptr;
    const VKXMLElementPtr keyInfo = capabilities.keyInfoForWirelessNetwork(network, authenticationInfo);
    const VKXMLElementPtr wifi = wifiProfileOf(ticket);
    // A path that leads to no element answers false, so a capability the device does not state
    // counts as fixed.
    const auto changeable = [&](const char *expression) {
        const auto node = std::dynamic_pointer_cast<VKXMLElement>(
            TVKVeskXPath::nodeAt(capabilities, QString::fromLatin1(expression)));
        return node && TVKVeskElementEditing::canCapabilitiesBeChanged(*node);
    };
    const auto types = capabilities.wirelessProfileEncryptionTypes();
    if (network.isWPANetwork()) {
        if (!keyInfo || !changeable("iocap:WifiProfileSupport/iocap:EncryptionTypeSupport"))
            return nullptr;
        QString type;
        // The first listed candidate wins, since type.isNull() shuts out the later ones. A "WPA2"
        // network on a device listing "WPA_PSK" and "AESOrTKIP" gets "WPA_PSK".
        for (const QString &candidate :
             {network.encryptionType(), QStringLiteral("WPA_PSK"), QStringLiteral("AESOrTKIP")})
            if (type.isNull() && lists(types, candidate))
                type = candidate;
        // "WPA_PSK" is the one mode this method writes for WPA, whatever type was chosen, so that
        // very mode has to be listed.
        if (type.isNull() || !changeable("iocap:WifiProfileSupport/iocap:AuthenticationModeSupport") ||
            !lists(capabilities.wirelessProfileAuthenticationModes(), QStringLiteral("WPA_PSK")))
            return nullptr;
        setChildText(wifi, "EncryptionType", type);
        setChildText(wifi, "AuthenticationMode", QStringLiteral("WPA_PSK"));
    } else if (network.isWEPNetwork()) {
        if (!lists(types, network.encryptionType()))
            return nullptr;
        setChildText(wifi, "EncryptionType", network.encryptionType());
        setChildText(wifi, "AuthenticationMode",
                     network.hasInfrastructureCommunicationMode() ? QStringLiteral("openThenShared")
                                                                  : QStringLiteral("open"));
    } else {
        return nullptr;
    }
    // Matters for WEP, as the WPA branch has already refused a null keyInfo. The ticket is local,
    // so the values written above are discarded with it.
    if (!keyInfo)
        return nullptr;
    wifi->addChild(keyInfo->copy());
    return ticket;
}

} // namespace pravon
