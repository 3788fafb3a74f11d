// A printer whose every answer is a field the test sets, for the tests of whatever takes a
// printer (queue creation, PPDs, the connection step, the screens): names, place, capabilities,
// products, print-system URLs, the queue-matching block and the AirPrint service name (answered
// only when set). SettableUSBPrinter adds the USB device's location. Header-only.
//
// Threads: the test's thread (the matching block alone may run anywhere, as the test makes it).
#pragma once

#include "discovery/connection/ITVKUSBLocatedPrinter.h"
#include "discovery/printer/ITVKPrinter.h"

#include <QMap>
#include <memory>

namespace pravon::test {

class SettablePrinter : public ITVKPrinter, public ITVKPrinterRepresentation {
public:
    QString ident;
    QString serial;
    QString uuid;
    QString name; // empty: the model
    QString model = QStringLiteral("QZ Model 400");
    QString description;
    QString location; // the tile's second line
    TVKPrinterLocationType place = TVKPrinterLocationTypeBonjour;
    std::optional<QUrl> uri;
    // The print-system URL of a queue type: its entry in `urls`, else `anyQueueURL`.
    QMap<TVKQueueType, QString> urls;
    std::optional<QString> anyQueueURL;
    std::optional<QStringList> productNames; // none: the model alone
    TVKQueueMatchingBlock matchingBlock;
    bool prints = true;
    bool scans = false;
    bool airPrint = false;
    bool airScan = false;
    bool secureAirPrint = false;
    bool airFax = false;
    std::optional<QString> airPrintName;
    std::int64_t order = TVKRepresentationOrder::Local;

    static std::shared_ptr<SettablePrinter> make() { return std::make_shared<SettablePrinter>(); }

    // ITVKPrinter
    void startLoadPrinterImage() override {}
    void cancelLoadPrinterImage() override {}
    std::optional<QString> printSystemURLForQueueType(TVKQueueType type) const override {
        return urls.contains(type) ? std::optional<QString>(urls.value(type)) : anyQueueURL;
    }
    QString identifier() const override { return ident; }
    QString serialNumber() const override { return serial; }
    QString humanReadableName() const override { return name.isEmpty() ? model : name; }
    QString displayIdentifier() const override { return {}; }
    QString modelName() const override { return model; }
    QString modelDescription() const override { return description; }
    QString locationDetails() const override { return location; }
    QImage printerImage() const override { return {}; }
    Observation observePrinterImage(std::function<void()>) override { return {}; }
    QString deviceUUIDString() const override { return uuid; }
    std::optional<QUrl> baseVeskURL() const override { return std::nullopt; }
    std::optional<QUrl> printerURI() const override { return uri; }
    bool isLoadingPrinterImage() const override { return false; }
    Observation observeLoadingPrinterImage(std::function<void()>) override { return {}; }
    TVKQueueMatchingBlock queueMatchingBlock() const override { return matchingBlock; }
    std::optional<QStringList> selectionInstructionsForAddPrinterScreen() const override { return std::nullopt; }
    QString displayedName() const override { return humanReadableName(); }
    std::optional<QStringList> products() const override {
        return productNames ? productNames : std::optional<QStringList>(QStringList{model});
    }
    bool isPrintCapable() const override { return prints; }
    bool isScanCapable() const override { return scans; }
    bool isAirPrintCapable() const override { return airPrint; }
    bool isAirScanCapable() const override { return airScan; }
    bool isSecureAirPrintCapable() const override { return secureAirPrint; }
    bool isAirFaxCapable() const override { return airFax; }
    TVKPrinterLocationType locationType() const override { return place; }
    std::optional<QSet<QString>> hostIPAddresses() const override { return std::nullopt; }

    bool respondsTo(OptionalMember member) const override {
        return member == OptionalMember::AirPrintServiceName && airPrintName.has_value();
    }
    QString airPrintServiceName() const override { return airPrintName.value_or(QString()); }

    // ITVKPrinterRepresentation
    std::int64_t representationOrder() const override { return order; }
};

class SettableUSBPrinter : public SettablePrinter, public ITVKUSBLocatedPrinter {
public:
    std::optional<std::uint32_t> usbLocation;

    SettableUSBPrinter() { place = TVKPrinterLocationTypeUSB; }
    std::optional<std::uint32_t> USBLocationID() const override { return usbLocation; }
};

} // namespace pravon::test
