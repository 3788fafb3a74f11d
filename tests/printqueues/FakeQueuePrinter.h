// A device for the queue-side tests: a model name, product names and one print-system URL for
// every queue type, all set by the test; everything else answers nothing. Main thread.
#pragma once

#include "discovery/printer/ITVKPrinter.h"

namespace pravon::test {

// Answers the printer interface from three public fields and otherwise from constants. The fields
// are read again at each call, so a test may change one between two calls and the next answer
// follows. No observer hears of such a change.
class FakeQueuePrinter : public ITVKPrinter {
public:
    // Also serves as the identifier and both shown names, so two fakes left at this default have
    // equal identifiers, and changing it changes the identity too.
    QString model = QStringLiteral("QZ Model 500");
    // Unset is answered as nullopt, which stays distinct from a list that is set but empty.
    std::optional<QStringList> productNames;
    std::optional<QString> url;

    void startLoadPrinterImage() override {}
    void cancelLoadPrinterImage() override {}
    // The queue type is ignored: with `url` set, a test sees the same URL whichever type is asked
    // for.
    std::optional<QString> printSystemURLForQueueType(TVKQueueType) const override { return url; }
    QString identifier() const override { return model; }
    QString serialNumber() const override { return {}; }
    QString humanReadableName() const override { return model; }
    QString displayIdentifier() const override { return {}; }
    QString modelName() const override { return model; }
    QString modelDescription() const override { return {}; }
    QString locationDetails() const override { return {}; }
    QImage printerImage() const override { return {}; }
    // The callback is dropped without being called, so a test cannot wait for an image through it.
    Observation observePrinterImage(std::function<void()>) override { return {}; }
    QString deviceUUIDString() const override { return {}; }
    std::optional<QUrl> baseVeskURL() const override { return std::nullopt; }
    std::optional<QUrl> printerURI() const override { return std::nullopt; }
    bool isLoadingPrinterImage() const override { return false; }
    Observation observeLoadingPrinterImage(std::function<void()>) override { return {}; }
    TVKQueueMatchingBlock queueMatchingBlock() const override { return {}; }
    std::optional<QStringList> selectionInstructionsForAddPrinterScreen() const override { return std::nullopt; }
    QString displayedName() const override { return model; }
    std::optional<QStringList> products() const override { return productNames; }
    // Printing, scanning and AirPrint are fixed to true, while AirScan, secure AirPrint and AirFax
    // are false.
    bool isPrintCapable() const override { return true; }
    bool isScanCapable() const override { return true; }
    bool isAirPrintCapable() const override { return true; }
    bool isAirScanCapable() const override { return false; }
    bool isSecureAirPrintCapable() const override { return false; }
    bool isAirFaxCapable() const override { return false; }
    TVKPrinterLocationType locationType() const override { return TVKPrinterLocationTypeBonjour; }
    std::optional<QSet<QString>> hostIPAddresses() const override { return std::nullopt; }
};

} // namespace pravon::test
