// A device for the queue creator's and processor's tests: its names, place, capabilities and one
// print-system URL per queue type are fields the test sets. Main thread.
#pragma once

#include "discovery/printer/ITVKPrinter.h"

#include <QMap>

namespace pravon::test {

// Answers the printer interface from public fields that are read at the time of the call, so a
// change made after the device was handed over shows in the next answer. What no field covers has
// a fixed answer: empty text, no value or false, and image loading does nothing.
class FakeCreatorDevice : public ITVKPrinter {
public:
    QString name = QStringLiteral("QZ Printer 200");
    // Independent of the name: a test that changes one and wants them to agree has to set both.
    QString ident = QStringLiteral("QZ Printer 200 [A1B2C3]");
    QString location;
    QString model = QStringLiteral("QZ Printer 200");
    // A queue type without an entry has no print-system URL at all.
    QMap<TVKQueueType, QString> urls;
    TVKPrinterLocationType place = TVKPrinterLocationTypeBonjour;
    bool prints = true;
    bool scans = false;
    bool airPrint = true;
    bool airFax = false;

    void startLoadPrinterImage() override {}
    void cancelLoadPrinterImage() override {}
    std::optional<QString> printSystemURLForQueueType(TVKQueueType type) const override {
        // Checking contains() first keeps a missing entry apart from one that holds an empty
        // string, since value() alone would return an empty text for both.
        return urls.contains(type) ? std::optional<QString>(urls.value(type)) : std::nullopt;
    }
    QString identifier() const override { return ident; }
    QString serialNumber() const override { return {}; }
    QString humanReadableName() const override { return name; }
    QString displayIdentifier() const override { return {}; }
    QString modelName() const override { return model; }
    QString modelDescription() const override { return {}; }
    QString locationDetails() const override { return location; }
    QImage printerImage() const override { return {}; }
    // The callback is dropped, so an observer is not told of anything.
    Observation observePrinterImage(std::function<void()>) override { return {}; }
    QString deviceUUIDString() const override { return {}; }
    std::optional<QUrl> baseVeskURL() const override { return std::nullopt; }
    std::optional<QUrl> printerURI() const override { return std::nullopt; }
    bool isLoadingPrinterImage() const override { return false; }
    Observation observeLoadingPrinterImage(std::function<void()>) override { return {}; }
    TVKQueueMatchingBlock queueMatchingBlock() const override { return {}; }
    std::optional<QStringList> selectionInstructionsForAddPrinterScreen() const override { return std::nullopt; }
    QString displayedName() const override { return name; }
    // The single product follows the model field, so changing the model changes both answers.
    std::optional<QStringList> products() const override { return QStringList{model}; }
    bool isPrintCapable() const override { return prints; }
    bool isScanCapable() const override { return scans; }
    bool isAirPrintCapable() const override { return airPrint; }
    // Stays false even when scans and airPrint are set.
    bool isAirScanCapable() const override { return false; }
    bool isSecureAirPrintCapable() const override { return false; }
    bool isAirFaxCapable() const override { return airFax; }
    TVKPrinterLocationType locationType() const override { return place; }
    std::optional<QSet<QString>> hostIPAddresses() const override { return std::nullopt; }
};

} // namespace pravon::test
