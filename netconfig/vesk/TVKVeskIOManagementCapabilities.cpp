/*
 * Answers what a device accepts in a wireless profile by reading its capabilities document, and
 * builds the key element for joining a network. The plain queries each evaluate one fixed path.
 * For a key, keyInfoForWirelessNetwork takes the secret from the authentication information,
 * creates an empty element and hands it to one of two overloads, for WPA or WEP. These add the
 * secret first, then the optional settings that the device lists as changeable.
 */
#include "netconfig/vesk/TVKVeskIOManagementCapabilities.h"

#include "base/core/TVKBonjourPrinting1284DeviceID.h"
#include "devicekit/xml/TVKVeskElementEditing.h"
#include "netconfig/vesk/TVKVeskXPath.h"
#include "netconfig/wifi/TVKInformationElementsParser.h"
#include "netconfig/wifi/TVKWPAPassphraseFormatter.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"

namespace pravon {

namespace {

using TVKVeskElementEditing::canCapabilitiesBeChanged;

// Passes a null element through, so lookups can be chained and a missing level simply ends in
// null.
VKXMLElementPtr child(const VKXMLElementPtr &element, const char *localName) {
    return element ? element->elementForLocalName(QString::fromLatin1(localName)) : nullptr;
}

QStringList childTexts(const VKXMLElement &element) {
    QStringList texts;
    for (const auto &e : element.elements())
        texts << e->stringValue();
    return texts;
}

VKXMLElementPtr childWithText(const VKXMLElement &element, const QString &text) {
    for (const auto &e : element.elements())
        if (e->stringValue() == text)
            return e;
    return nullptr;
}

// Yields a null string when the encoder returns no value, so callers still write an element, but
// without text.
QString hexOf(const QString &text) {
    return TVKBonjourPrinting1284DeviceID::com_qz_tarvik_hexBinaryEncodedString(text).value_or(QString());
}

} // namespace

const VKClass &TVKVeskIOManagementCapabilities::staticClass() {
    static VKClass cls(QStringLiteral("TVKVeskIOManagementCapabilities"), &VKXMLDocument::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskIOManagementCapabilities>()).registered();
    return done;
}

bool TVKVeskIOManagementCapabilities::wirelessProfileSupportsEncryption() const {
    const auto node = std::dynamic_pointer_cast<VKXMLElement>(
        TVKVeskXPath::nodeAt(*this, QStringLiteral("iocap:WifiProfileSupport/iocap:EncryptionTypeSupport")));
    // A missing capability counts as support; only a node that is present and cannot be changed
    // answers false.
    return !node || canCapabilitiesBeChanged(*node);
}

std::optional<QStringList> TVKVeskIOManagementCapabilities::wirelessProfileCommunicationModes() const {
    return TVKVeskXPath::textsAt(
        *this,
        QStringLiteral("iocap:WifiProfileSupport/iocap:CommunicationModeSupport/wifi:CommunicationMode"));
}

std::optional<QStringList> TVKVeskIOManagementCapabilities::wirelessProfileEncryptionTypes() const {
    return TVKVeskXPath::textsAt(
        *this, QStringLiteral("iocap:WifiProfileSupport/iocap:EncryptionTypeSupport/wifi:EncryptionType"));
}

std::optional<QStringList> TVKVeskIOManagementCapabilities::wirelessProfileAuthenticationModes() const {
    return TVKVeskXPath::textsAt(
        *this,
        QStringLiteral("iocap:WifiProfileSupport/iocap:AuthenticationModeSupport/wifi:AuthenticationMode"));
}

std::optional<QStringList> TVKVeskIOManagementCapabilities::supportedFrequencyBands() const {
    return TVKVeskXPath::textsAt(
        *this, QStringLiteral("iocap:WifiProfileSupport/iocap:FrequencyBandSupport/iocap:FrequencyBand"));
}

std::optional<QList<int>> TVKVeskIOManagementCapabilities::supported5GHzChannels() const {
    const QString text = TVKVeskXPath::textAt(
        *this, QStringLiteral("iocap:NetworkCapabilities/iocap:WifiCapabilities/wifi:Supported5GHzChannels"));
    bool ok = false;
    // The text is read as a decimal bit field. Anything that is not a number, zero, or a value
    // beyond 32 bits gives no answer. Without the upper limit the cast would drop high bits:
    // 4294967297 would turn into 1.
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (!ok || value == 0 || value > 0xFFFFFFFFull)
        return std::nullopt;
    return TVKInformationElementsParser::supported5GHzChannelsFromBitField(quint32(value));
}

VKXMLElementPtr
TVKVeskIOManagementCapabilities::keyInfoForWirelessNetwork(const TVKVeskWirelessNetwork &network,
                                                           const QVariantMap &authenticationInfo) const {
    const VKXMLElementPtr root = rootElement();
    // Null when either level is missing. The key element is still built then, just without the
    // optional settings.
    const VKXMLElementPtr keyInfoSupport = child(child(root, "WifiProfileSupport"), "KeyInfoSupport");
    if (network.isWPANetwork()) {
        const QString passPhrase =
            TVKWirelessAuthenticationInfo::com_qz_tarvik_WPAPassPhrase(authenticationInfo)
                .value_or(QString());
        // 64 hexadecimal digits are the pre-shared key itself; hex-encoding them again would
        // write a 64-character pass phrase, which no network accepts.
        if (TVKWPAPassphraseFormatter::isRawKey(passPhrase))
            return nullptr;
        return adjustedKeyInfoForKeyInfo(VKXMLElement::elementWithName(QStringLiteral("io:KeyInfo")), network,
                                         keyInfoSupport, passPhrase);
    }
    if (network.isWEPNetwork()) {
        // Missing keys become an empty list, which still produces a key element, with no key
        // entries in it.
        const QStringList keys =
            TVKWirelessAuthenticationInfo::com_qz_tarvik_WEPKeys(authenticationInfo).value_or(QStringList());
        return adjustedKeyInfoForKeyInfo(VKXMLElement::elementWithName(QStringLiteral("io:KeyInfo")),
                                         keyInfoSupport, keys);
    }
    return nullptr;
}

// Fills the element it is given and returns that same pointer, so the caller's element changes
// too.
VKXMLElementPtr TVKVeskIOManagementCapabilities::adjustedKeyInfoForKeyInfo(
    const VKXMLElementPtr &keyInfo, const TVKVeskWirelessNetwork &network,
    const VKXMLElementPtr &capabilities, const QString &WPAPassPhrase) {
    if (!keyInfo)
        return nullptr;
    const auto info = VKXMLElement::elementWithName(QStringLiteral("io:WpaPassPhraseInfo"));
    keyInfo->addChild(info);
    info->addChild(VKXMLElement::elementWithName(QStringLiteral("wifi:PassPhrase"), hexOf(WPAPassPhrase)));

    const VKXMLElementPtr support = child(capabilities, "WpaPassPhraseInfoSupport");
    if (const VKXMLElementPtr encryption = child(support, "RsnEncryptionSupport");
        encryption && canCapabilitiesBeChanged(*encryption)) {
        const QStringList offered = childTexts(*encryption);
        // Ordered by preference, and the first one offered wins: a device offering TKIP and AES
        // gets AES. When none of the four is offered, no encryption element is written.
        for (const char *candidate : {"AESOrTKIP", "AES", "TKIP", "none"}) {
            if (offered.contains(QLatin1String(candidate))) {
                info->addChild(VKXMLElement::elementWithName(QStringLiteral("wifi:RsnEncryption"),
                                                             QString::fromLatin1(candidate)));
                break;
            }
        }
    }
    if (const VKXMLElementPtr authorization = child(support, "RsnAuthorizationSupport");
        authorization && canCapabilitiesBeChanged(*authorization)) {
        const QStringList offered = childTexts(*authorization);
        // The network's own preference wins if the device offers it. Otherwise autoWPA is taken if
        // offered, then the first entry of the list. An empty list gives an empty text, so the
        // element is written in every case.
        QString chosen = network.preferredWPAAuthorization();
        if (chosen.isNull() || !offered.contains(chosen))
            chosen = offered.contains(QLatin1String("autoWPA")) ? QStringLiteral("autoWPA")
                     : offered.isEmpty()                        ? QString(QLatin1String(""))
                                                                : offered.first();
        info->addChild(VKXMLElement::elementWithName(QStringLiteral("wifi:RsnAuthorization"), chosen));
    }
    return keyInfo;
}

// Like the WPA overload, this changes the given element in place. The keys come first, followed by
// the index and bit depth choices as siblings of the key entries.
VKXMLElementPtr TVKVeskIOManagementCapabilities::adjustedKeyInfoForKeyInfo(
    const VKXMLElementPtr &keyInfo, const VKXMLElementPtr &capabilities, const QStringList &WEPKeys) {
    if (!keyInfo)
        return nullptr;
    const auto keysElement = VKXMLElement::elementWithName(QStringLiteral("io:WepKeys"));
    keyInfo->addChild(keysElement);

    // The first key's length decides the form and bit depth of all keys.
    bool hexForm = false;
    QString bitDepth = QStringLiteral("WEP40");
    if (!WEPKeys.isEmpty()) {
        const qsizetype length = WEPKeys.first().size();
        // Lengths 10 and 26 are taken as keys already in hexadecimal, since 5 and 13 bytes take
        // two digits each.
        hexForm = length == 10 || length == 26;
        // Lengths 5 and 10 give WEP40, 13 and 26 give WEP104. For other lengths the limit is 12: a
        // first key of 8 characters gives WEP40, one of 16 gives WEP104.
        bitDepth = (length == 13 || length == 26 || (length != 5 && length != 10 && length > 12))
                       ? QStringLiteral("WEP104")
                       : QStringLiteral("WEP40");
    }
    // The array index written for the keys counts from 1 in list order, so the order of the list
    // matters.
    int position = 1;
    for (const QString &key : WEPKeys) {
        const auto entry = VKXMLElement::elementWithName(QStringLiteral("io:WepKey"));
        // Hexadecimal keys are only put in upper case, so "0a1b2c3d4e" becomes "0A1B2C3D4E".
        // Encoding them again would double their length and change the key.
        entry->addChild(VKXMLElement::elementWithName(QStringLiteral("wifi:WepKey"),
                                                      hexForm ? key.toUpper() : hexOf(key)));
        entry->addChild(
            VKXMLElement::elementWithName(QStringLiteral("wifi:WepArrayIndex"), QString::number(position++)));
        keysElement->addChild(entry);
    }

    const VKXMLElementPtr support = child(capabilities, "WepKeysSupport");
    if (const VKXMLElementPtr index = child(support, "WEPKeyIndexSupport");
        index && canCapabilitiesBeChanged(*index)) {
        // Prefers "auto", then "index1". If the device lists neither, no index element is added.
        VKXMLElementPtr chosen = childWithText(*index, QStringLiteral("auto"));
        if (!chosen)
            chosen = childWithText(*index, QStringLiteral("index1"));
        if (chosen)
            keysElement->addChild(VKXMLElement::elementWithName(chosen->name(), chosen->stringValue()));
    }
    if (const VKXMLElementPtr depth = child(support, "WEPBitDepthSupport");
        depth && canCapabilitiesBeChanged(*depth)) {
        // Written only if the device lists exactly the depth derived from the first key. The new
        // element takes its name and text from the matching capability entry.
        if (const VKXMLElementPtr chosen = childWithText(*depth, bitDepth))
            keysElement->addChild(VKXMLElement::elementWithName(chosen->name(), chosen->stringValue()));
    }
    return keyInfo;
}

} // namespace pravon
