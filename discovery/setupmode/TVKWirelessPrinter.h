// A device of the maker in Wi-Fi setup mode, as one of its setup networks shows it in the
// computer's Wi-Fi scan: the readable name, serial number and UUID from the network's name and
// the maker's beacon element, the station flags, and the 5 GHz support that decides whether the
// device can join a given network. The device answers at the fixed address of its own setup
// network once the computer has joined that network. Not archived.
//
// Threads: made, updated and read on the main thread. Owns its network value.
#pragma once

#include "devicekit/url/VKUUID.h"
#include "discovery/printer/ITVKPrinter.h"
#include "netconfig/wifi/TVKWirelessNetwork.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace pravon {

class TVKWirelessPrinter : public ITVKPrinter, public ITVKPrinterRepresentation {
public:
    // Setup networks begin with this (case-sensitive).
    static inline const QString SetupNetworkNamePrefix = QStringLiteral("QZ-Setup");
    // The device's address on its own setup network.
    static inline const QString SetupNetworkDeviceAddress = QStringLiteral("192.168.223.1");
    // The setting that names the Vesk base URL of a device in Wi-Fi setup mode in place of the
    // fixed setup address (tests point it at a simulated device on loopback); every Vesk request
    // to such a device, the flow decision's probe among them, goes there.
    static inline const QString SetupModeVeskURLKey = QStringLiteral("SetupModeVeskURL");

    // A printer built from a setup network; null for a null network or one whose name is not a
    // setup network's.
    static std::shared_ptr<TVKWirelessPrinter> printerWithWirelessNetwork(const TVKWirelessNetworkPtr &network);
    static bool wirelessNetworkNameIsValid(const QString &name);

    // Takes the network when the printer has none yet or the network has the printer's network
    // name, and reads the device's identity and flags from it anew; false, changing nothing,
    // for a null network or another name.
    bool updateWithNetwork(const TVKWirelessNetworkPtr &network);
    // TVKWirelessNetworkCompatibility of a network the device might join: Unknown without a
    // network or band, BandUnsupported for 5 GHz on a device without 5 GHz, ChannelUnsupported
    // for a 5 GHz channel outside the device's list, otherwise Fits.
    int compatibilityForNetwork(const TVKWirelessNetworkPtr &network) const;

    const TVKWirelessNetworkPtr &network() const { return network_; }
    const std::optional<VKUUID> &deviceUUID() const { return deviceUUID_; }
    const QString &networkNameCode() const { return networkNameCode_; }
    bool isConnected() const { return connected_; }
    bool isConfigured() const { return configured_; }
    std::optional<bool> supports5GHzNetwork() const { return supports5GHzNetwork_; }
    const std::optional<QList<int>> &supported5GHzChannels() const { return supported5GHzChannels_; }

    // ITVKPrinter
    void startLoadPrinterImage() override {}
    void cancelLoadPrinterImage() override {}
    std::optional<QString> printSystemURLForQueueType(TVKQueueType queueType) const override;
    QString identifier() const override;
    QString serialNumber() const override { return serialNumber_; }
    QString humanReadableName() const override { return humanReadableName_; }
    QString displayIdentifier() const override;
    QString modelName() const override { return humanReadableName_; }
    QString modelDescription() const override { return modelName(); }
    QString locationDetails() const override;
    QImage printerImage() const override { return {}; }
    Observation observePrinterImage(std::function<void()>) override { return {}; }
    QString deviceUUIDString() const override;
    std::optional<QUrl> baseVeskURL() const override;
    std::optional<QUrl> printerURI() const override;
    bool isLoadingPrinterImage() const override { return false; }
    Observation observeLoadingPrinterImage(std::function<void()>) override { return {}; }
    TVKQueueMatchingBlock queueMatchingBlock() const override;
    std::optional<QStringList> selectionInstructionsForAddPrinterScreen() const override { return std::nullopt; }
    QString displayedName() const override { return {}; }
    std::optional<QStringList> products() const override { return QStringList(); }
    bool isPrintCapable() const override { return true; }
    bool isScanCapable() const override { return false; }
    bool isAirPrintCapable() const override { return false; }
    bool isAirScanCapable() const override { return false; }
    bool isSecureAirPrintCapable() const override { return false; }
    bool isAirFaxCapable() const override { return false; }
    TVKPrinterLocationType locationType() const override { return TVKPrinterLocationTypeWiFiSetupMode; }
    std::optional<QSet<QString>> hostIPAddresses() const override;

    // ITVKPrinterRepresentation
    std::int64_t representationOrder() const override { return TVKRepresentationOrder::SetupMode; }

private:
    TVKWirelessNetworkPtr network_;
    QString humanReadableName_;
    std::optional<VKUUID> deviceUUID_;
    QString serialNumber_;
    QString networkNameCode_;
    bool connected_ = false;
    bool configured_ = false;
    std::optional<bool> supports5GHzNetwork_;
    std::optional<QList<int>> supported5GHzChannels_;
};

using TVKWirelessPrinterRef = std::shared_ptr<TVKWirelessPrinter>;

} // namespace pravon
