/*
 * Turns a setup network from a Wi-Fi scan into a printer. printerWithWirelessNetwork checks the
 * name and passes the network to updateWithNetwork, which can be called again with later sightings
 * of the same network. That method reads the network name first and then the beacon's information
 * elements, preferring the beacon's model name. The getters answer from the stored fields, while
 * the URLs and host address come from the fixed setup address, apart from the settings override in
 * baseVeskURL.
 */
#include "discovery/setupmode/TVKWirelessPrinter.h"

#include "base/core/TVKLocalized.h"
#include "netconfig/wifi/TVKInformationElementsParser.h"
#include "netconfig/wifi/TVKSnapjoinNetworkNameParser.h"
#include "netconfig/wifi/TVKWirelessNetworkCompatibility.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace pravon {


std::shared_ptr<TVKWirelessPrinter> TVKWirelessPrinter::printerWithWirelessNetwork(const TVKWirelessNetworkPtr &network) {
    if (!network || !wirelessNetworkNameIsValid(network->name()))
        return nullptr;
    auto printer = std::make_shared<TVKWirelessPrinter>();
    // The result needs no check: the network is not null and a new printer has no earlier name to
    // conflict with.
    printer->updateWithNetwork(network);
    return printer;
}

// Only the prefix is tested, so "QZ-Setup" alone passes and "qz-setup-1" does not.
bool TVKWirelessPrinter::wirelessNetworkNameIsValid(const QString &name) {
    return name.startsWith(SetupNetworkNamePrefix, Qt::CaseSensitive);
}

bool TVKWirelessPrinter::updateWithNetwork(const TVKWirelessNetworkPtr &network) {
    if (!network)
        return false;
    // The network name is the printer's identity, returned by identifier(), so a network of
    // another name belongs to another printer.
    if (network_ && network_->name() != network->name())
        return false;
    network_ = network;
    // Reset before parsing, so that these four values do not carry over from an earlier beacon
    // when the network has no information elements.
    humanReadableName_.clear();
    deviceUUID_.reset();
    connected_ = false;
    configured_ = false;

    // A name the parser cannot split gives no components, and both parts are then empty strings.
    const std::optional<QVariantMap> components = TVKSnapjoinNetworkNameParser::componentsForNetworkName(network->name());
    const QString namePart =
        components ? components->value(TVKSnapjoinNetworkNameParser::HumanReadableNameKey).toString() : QString();
    const QString codePart =
        components ? components->value(TVKSnapjoinNetworkNameParser::SerialNumberKey).toString() : QString();

    if (network->informationElements().isEmpty()) {
        humanReadableName_ = namePart;
        return true;
    }
    // Elements without the maker's element leave every beacon field unset: the name part names
    // the device then, and the beacon's serial number and 5 GHz values are cleared.
    const auto beacon = TVKInformationElementsParser::parsedInformationElementsFromData(network->informationElements());
    deviceUUID_ = beacon->deviceUUID();
    humanReadableName_ = beacon->deviceModelName().isEmpty() ? namePart : beacon->deviceModelName();
    // A flag missing from the beacon counts as false.
    connected_ = beacon->STAIsConnected().value_or(false);
    configured_ = beacon->STAIsConfigured().value_or(false);
    serialNumber_ = beacon->deviceSerialNumber();
    networkNameCode_ = codePart;
    supports5GHzNetwork_ = beacon->supports5GHzNetwork();
    supported5GHzChannels_ = beacon->supported5GHzChannels();
    return true;
}

int TVKWirelessPrinter::compatibilityForNetwork(const TVKWirelessNetworkPtr &network) const {
    if (!network || network->channelBand() == 0)
        return TVKWirelessNetworkCompatibilityUnknown;
    // Past this test the network is treated as 5 GHz, and the device's own support decides.
    if (network->channelBand() == 1)
        return TVKWirelessNetworkCompatibilityFits;
    // Support that no beacon has stated counts as none, so a printer without beacon data gives
    // BandUnsupported here.
    if (!supports5GHzNetwork_.value_or(false))
        return TVKWirelessNetworkCompatibilityBandUnsupported;
    // A missing or empty channel list means no known restriction, not that every channel is
    // refused.
    if (!supported5GHzChannels_ || supported5GHzChannels_->isEmpty())
        return TVKWirelessNetworkCompatibilityFits;
    // With a list of 36 and 40, a network on 40 fits, one on 44 is ChannelUnsupported, and one
    // that states no channel gets the benefit of the doubt.
    if (!network->channelNumber() || supported5GHzChannels_->contains(*network->channelNumber()))
        return TVKWirelessNetworkCompatibilityFits;
    return TVKWirelessNetworkCompatibilityChannelUnsupported;
}

std::optional<QString> TVKWirelessPrinter::printSystemURLForQueueType(TVKQueueType) const {
    // printerURI() returns a value on every path, so it is dereferenced unchecked; the queue type
    // makes no difference.
    return printerURI()->toString();
}

QString TVKWirelessPrinter::identifier() const { return network_ ? network_->name() : QString(); }

QString TVKWirelessPrinter::displayIdentifier() const {
    // The beacon's serial number is preferred; the code from the network name stands in when there
    // is none.
    return serialNumber_.isEmpty() ? networkNameCode_ : serialNumber_;
}

QString TVKWirelessPrinter::locationDetails() const {
    return QStringLiteral("[%1]").arg(localized(QStringLiteral("Ready to Connect")));
}

QString TVKWirelessPrinter::deviceUUIDString() const {
    return deviceUUID_ ? deviceUUID_->stringRepresentation() : QString();
}

std::optional<QUrl> TVKWirelessPrinter::baseVeskURL() const {
    const QString configured = UserDefaults::standard().stringForKey(SetupModeVeskURLKey);
    if (!configured.isEmpty()) {
        const QUrl url(configured, QUrl::StrictMode);
        // The host is tested as well because a bare word such as "printer" parses as a valid
        // relative URL. Such a setting falls back to the fixed address.
        if (url.isValid() && !url.host().isEmpty())
            return url;
    }
    return QUrl(QStringLiteral("https://%1/").arg(SetupNetworkDeviceAddress));
}

std::optional<QUrl> TVKWirelessPrinter::printerURI() const {
    return QUrl(QStringLiteral("ipp://%1/").arg(SetupNetworkDeviceAddress));
}

TVKQueueMatchingBlock TVKWirelessPrinter::queueMatchingBlock() const {
    // No queue can belong to a device that is not on the network yet.
    return [](const TVKQueueFacts &) { return TVKQueueMatchNone; };
}

std::optional<QSet<QString>> TVKWirelessPrinter::hostIPAddresses() const {
    return QSet<QString>{SetupNetworkDeviceAddress};
}

} // namespace pravon
