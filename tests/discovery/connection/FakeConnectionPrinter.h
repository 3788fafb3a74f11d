// A printer whose facts a test sets, for the connection step's helpers: location type,
// identifier, serial number, UUID, printer URI, AirPrint service name (answered only when set),
// capabilities, products and queue-matching block; FakeUSBConnectionPrinter adds a USB location.
// Header-only. Threads: the test's thread.
#pragma once

#include "discovery/connection/ITVKUSBLocatedPrinter.h"
#include "discovery/printer/ITVKPrinter.h"

#include <memory>

namespace pravon::test {

// Answers the printer interface from public fields that a test assigns, without loading, images or
// observers behind it. The getters read the fields on each call, so a change made after the
// printer was handed over shows in the next answer. Interface members that have no field give
// fixed empty, false or absent answers. The USB variant inherits all of this, changes the default
// location type and adds the second interface for the USB location.
class FakeConnectionPrinter : public ITVKPrinter {
public:
    TVKPrinterLocationType location = TVKPrinterLocationTypeBonjour;
    QString identifierText;
    QString serial;
    QString uuid;
    // One value feeds four answers: the human-readable name, the model name, the model description
    // and the displayed name.
    QString model = QStringLiteral("QZ Model 400");
    std::optional<QUrl> uri;
    std::optional<QString> airPrintName; // answered only when set
    bool printCapable = true;
    bool scanCapable = false;
    bool airPrintCapable = false;
    // Setting nullopt means that the printer offers no product list, which differs from an empty
    // list.
    std::optional<QStringList> productNames = QStringList{QStringLiteral("QZ Model 400")};
    TVKQueueMatchingBlock matchingBlock;

    // Also returns the base type when called through FakeUSBConnectionPrinter, so a USB printer
    // has to be created directly, for example with std::make_shared.
    static std::shared_ptr<FakeConnectionPrinter> make() { return std::make_shared<FakeConnectionPrinter>(); }

    // ITVKPrinter
    void startLoadPrinterImage() override {}
    void cancelLoadPrinterImage() override {}
    std::optional<QString> printSystemURLForQueueType(TVKQueueType) const override { return std::nullopt; }
    QString identifier() const override { return identifierText; }
    QString serialNumber() const override { return serial; }
    QString humanReadableName() const override { return model; }
    QString displayIdentifier() const override { return {}; }
    QString modelName() const override { return model; }
    QString modelDescription() const override { return model; }
    QString locationDetails() const override { return {}; }
    QImage printerImage() const override { return {}; }
    // The callback is dropped and an empty Observation returned, so code waiting for an image
    // change is not notified by this fake.
    Observation observePrinterImage(std::function<void()>) override { return {}; }
    QString deviceUUIDString() const override { return uuid; }
    std::optional<QUrl> baseVeskURL() const override { return std::nullopt; }
    std::optional<QUrl> printerURI() const override { return uri; }
    bool isLoadingPrinterImage() const override { return false; }
    Observation observeLoadingPrinterImage(std::function<void()>) override { return {}; }
    TVKQueueMatchingBlock queueMatchingBlock() const override { return matchingBlock; }
    std::optional<QStringList> selectionInstructionsForAddPrinterScreen() const override {
        return std::nullopt;
    }
    QString displayedName() const override { return model; }
    std::optional<QStringList> products() const override { return productNames; }
    bool isPrintCapable() const override { return printCapable; }
    bool isScanCapable() const override { return scanCapable; }
    bool isAirPrintCapable() const override { return airPrintCapable; }
    bool isAirScanCapable() const override { return false; }
    bool isSecureAirPrintCapable() const override { return false; }
    bool isAirFaxCapable() const override { return false; }
    TVKPrinterLocationType locationType() const override { return location; }
    std::optional<QSet<QString>> hostIPAddresses() const override { return std::nullopt; }

    // Reports the AirPrint name as available only while airPrintName holds a value, even an empty
    // one; every other optional member is reported as not answered.
    bool respondsTo(OptionalMember member) const override {
        return member == OptionalMember::AirPrintServiceName && airPrintName.has_value();
    }
    // A caller that skips respondsTo gets a null string when no name is set.
    QString airPrintServiceName() const override { return airPrintName.value_or(QString()); }
};

// The USB location sits in a separate interface, so a dynamic cast from ITVKPrinter to
// ITVKUSBLocatedPrinter succeeds for this class and fails for the plain fake.
class FakeUSBConnectionPrinter : public FakeConnectionPrinter, public ITVKUSBLocatedPrinter {
public:
    // Left unset, it stands for a USB printer whose location is not known.
    std::optional<std::uint32_t> usbLocation;

    // Runs after the base member initialisers and so replaces their Bonjour default; a test can
    // still assign another type later.
    FakeUSBConnectionPrinter() { location = TVKPrinterLocationTypeUSB; }
    std::optional<std::uint32_t> USBLocationID() const override { return usbLocation; }
};

} // namespace pravon::test
