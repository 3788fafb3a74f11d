/*
 * Reads one wireless network entry out of a device's XML and turns it into a plain network value.
 * The getters look up the child elements on each call and keep nothing. The conversion combines
 * three signal numbers into one fraction.
 */
#include "netconfig/vesk/TVKVeskExistingWirelessNetwork.h"

#include <algorithm>

namespace pravon {

const VKClass &TVKVeskExistingWirelessNetwork::staticClass() {
    static VKClass cls(QStringLiteral("TVKVeskExistingWirelessNetwork"), &VKXMLElement::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskExistingWirelessNetwork>()).registered();
    return done;
}

// Compares the qualified name, prefix included, so the same local name under another prefix gets
// no replacement.
const VKClass *TVKVeskExistingWirelessNetwork::replacementForElementNamed(const QString &name) {
    return name == QLatin1String("io:WifiNetwork") ? &staticClass() : nullptr;
}

QString TVKVeskExistingWirelessNetwork::childText(const char *localName) const {
    const auto element = elementForLocalName(QString::fromLatin1(localName));
    return element ? element->stringValue() : QString();
}

QString TVKVeskExistingWirelessNetwork::SSID() const {
    return childText("SSID");
}
QString TVKVeskExistingWirelessNetwork::BSSID() const {
    return childText("BSSID");
}
QString TVKVeskExistingWirelessNetwork::encryptionType() const {
    return childText("EncryptionType");
}
QString TVKVeskExistingWirelessNetwork::communicationMode() const {
    return childText("CommunicationMode");
}

// The fallback serves only a missing element. A MaxSignalStrength that is present but empty reads
// as 0, not 5.
qint64 TVKVeskExistingWirelessNetwork::signalValue(const char *localName, qint64 fallback) const {
    const auto info = elementForLocalName(QStringLiteral("SignalInfo"));
    const auto element = info ? info->elementForLocalName(QString::fromLatin1(localName)) : nullptr;
    if (!element)
        return fallback;
    // A decimal integer; text that is not one reads as 0.
    return element->stringValue().trimmed().toLongLong();
}

qint64 TVKVeskExistingWirelessNetwork::signalStrength() const {
    return signalValue("SignalStrength", 0);
}
qint64 TVKVeskExistingWirelessNetwork::minimalSignalStrength() const {
    return signalValue("MinSignalStrength", 0);
}
qint64 TVKVeskExistingWirelessNetwork::maximalSignalStrength() const {
    return signalValue("MaxSignalStrength", 5);
}

TVKVeskWirelessNetworkPtr TVKVeskExistingWirelessNetwork::wirelessNetwork() const {
    const qint64 minimum = minimalSignalStrength();
    // Converting to double before subtracting keeps extreme 64-bit values from overflowing.
    const double range = double(maximalSignalStrength()) - double(minimum);
    const double value = double(signalStrength()) - double(minimum);
    double strength = -1;
    // With a minimum of 0 and a maximum of 5, a signal of 3 gives 0.6, while 6 leaves -1. Equal
    // limits make the range 0 and also leave -1, which avoids a division by zero.
    if (range > 0 && value >= 0 && value <= range)
        strength = std::clamp(value / range, 0.0, 1.0);
    return std::make_shared<TVKVeskWirelessNetwork>(SSID(), BSSID(), strength, encryptionType(),
                                                    communicationMode(), true);
}

} // namespace pravon
