// ITVKPrinter: how the rest of the system sees a device that discovery found (on the network,
// on USB, in Wi-Fi setup mode, at a typed address, or the placeholder of a new wireless device).
// Only discovery makes printer objects; the printer classes implement this interface and, where
// they are archived, ICoding as well.
//
// Threads: printer objects are handed out and called on the main thread; the queue-matching
// block alone may be evaluated on any thread (it takes what it compares when it is made, or
// reads the printer through a weak reference, and changes nothing).
//
// Optional members: a caller first asks respondsTo(member); the defaults do what "not
// implemented" means.
#pragma once

#include "discovery/printer/TVKPrinterTypes.h"
#include "discovery/printer/TVKQueueFacts.h"
#include "platform/foundation/Observation.h"

#include <QImage>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace pravon {

using TVKQueueMatchingBlock = std::function<TVKQueueMatchResult(const TVKQueueFacts &queue)>;

class ITVKPrinter {
public:
    enum class OptionalMember {
        UpdateInfoWithInstalledSoftware,
        NeedsPrintingProtocolsSupportInfo,
        SupportedPrintingProtocols, // the getter and the setter
        AirPrintServiceName,
        AlternateVeskURI,
    };

    virtual ~ITVKPrinter() = default;

    // Starts loading the device image in the background; the result arrives in printerImage.
    virtual void startLoadPrinterImage() = 0;
    // Stops a load in progress; a later start may load again.
    virtual void cancelLoadPrinterImage() = 0;
    // The device URL the print system uses for a queue of that type, as URI text (a DNS-SD URI
    // names its service instance, which QUrl cannot hold as a host; see TVKService); nullopt
    // when the device has none for it.
    virtual std::optional<QString> printSystemURLForQueueType(TVKQueueType queueType) const = 0;
    // The identity of the device within its kind.
    virtual QString identifier() const = 0;
    virtual QString serialNumber() const = 0;
    // The name on the device's tile.
    virtual QString humanReadableName() const = 0;
    // A short identifier shown after the name, or null.
    virtual QString displayIdentifier() const = 0;
    // The model; also the key for images and software.
    virtual QString modelName() const = 0;
    virtual QString modelDescription() const = 0;
    // The second line of the tile.
    virtual QString locationDetails() const = 0;
    virtual QImage printerImage() const = 0;
    // Called on the main thread after each change of printerImage.
    virtual Observation observePrinterImage(std::function<void()> onChange) = 0;
    virtual QString deviceUUIDString() const = 0;
    virtual std::optional<QUrl> baseVeskURL() const = 0;
    virtual std::optional<QUrl> printerURI() const = 0;
    virtual bool isLoadingPrinterImage() const = 0;
    virtual Observation observeLoadingPrinterImage(std::function<void()> onChange) = 0;
    // Null when the device cannot print.
    virtual TVKQueueMatchingBlock queueMatchingBlock() const = 0;
    // Instructions for picking the device in the system's add-printer panel; nullopt for none.
    virtual std::optional<QStringList> selectionInstructionsForAddPrinterScreen() const = 0;
    virtual QString displayedName() const = 0;
    // Product names for the PPD search; nullopt where the class answers none at all.
    virtual std::optional<QStringList> products() const = 0;
    virtual bool isPrintCapable() const = 0;
    virtual bool isScanCapable() const = 0;
    virtual bool isAirPrintCapable() const = 0;
    virtual bool isAirScanCapable() const = 0;
    virtual bool isSecureAirPrintCapable() const = 0;
    virtual bool isAirFaxCapable() const = 0;
    virtual TVKPrinterLocationType locationType() const = 0;
    // nullopt where the class has none.
    virtual std::optional<QSet<QString>> hostIPAddresses() const = 0;

    // Optional members.
    virtual bool respondsTo(OptionalMember member) const { return false; }
    virtual void updateInfoWithInstalledSoftware() {}
    virtual bool needsPrintingProtocolsSupportInfo() const { return false; }
    virtual QStringList supportedPrintingProtocols() const { return {}; }
    virtual void setSupportedPrintingProtocols(const QStringList &protocols) {}
    virtual QString airPrintServiceName() const { return {}; }
    // Another printer URI through which the device answers Vesk, as URI text (its host may name
    // a DNS-SD service instance, which QUrl cannot hold).
    virtual std::optional<QString> alternateVeskURI() const { return std::nullopt; }
};

// What the device list needs to order its tiles and to show a setup warning.
class ITVKPrinterRepresentation {
public:
    virtual ~ITVKPrinterRepresentation() = default;
    // TVKRepresentationOrder: sorted by it, then by name ignoring case.
    virtual std::int64_t representationOrder() const = 0;
    // Optional: whether the object implements setupWarningInfo.
    virtual bool respondsToSetupWarningInfo() const { return false; }
    // TVKSetupWarningTitleKey and TVKSetupWarningDescriptionKey with localized texts;
    // nullopt without a warning.
    virtual std::optional<QMap<QString, QString>> setupWarningInfo() const { return std::nullopt; }
};

} // namespace pravon
