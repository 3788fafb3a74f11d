// The placeholder tile of a new wireless device: a printer with fixed answers, at the setup
// network's device address, able to print over AirPrint. The device selection screen keeps one
// whatever the search text; nothing in discovery makes one.
//
// Threads: main thread. Owns nothing.
#pragma once

#include "discovery/printer/ITVKPrinter.h"

namespace pravon {

class TVKUnconfiguredPrinter : public ITVKPrinter, public ITVKPrinterRepresentation {
public:
    static inline const QString Identifier = QStringLiteral("com.qz.tarvik.unconfigured.printer");

    // ITVKPrinter
    void startLoadPrinterImage() override {}
    void cancelLoadPrinterImage() override {}
    std::optional<QString> printSystemURLForQueueType(TVKQueueType) const override { return std::nullopt; }
    QString identifier() const override { return Identifier; }
    QString serialNumber() const override { return {}; }
    QString humanReadableName() const override;
    QString displayIdentifier() const override { return {}; }
    QString modelName() const override { return {}; }
    QString modelDescription() const override { return {}; }
    QString locationDetails() const override { return {}; }
    QImage printerImage() const override { return {}; }
    Observation observePrinterImage(std::function<void()>) override { return {}; }
    QString deviceUUIDString() const override { return {}; }
    std::optional<QUrl> baseVeskURL() const override { return std::nullopt; }
    std::optional<QUrl> printerURI() const override { return std::nullopt; }
    bool isLoadingPrinterImage() const override { return false; }
    Observation observeLoadingPrinterImage(std::function<void()>) override { return {}; }
    TVKQueueMatchingBlock queueMatchingBlock() const override { return nullptr; }
    std::optional<QStringList> selectionInstructionsForAddPrinterScreen() const override { return std::nullopt; }
    QString displayedName() const override { return {}; }
    std::optional<QStringList> products() const override { return QStringList(); }
    bool isPrintCapable() const override { return true; }
    bool isScanCapable() const override { return false; }
    bool isAirPrintCapable() const override { return true; }
    bool isAirScanCapable() const override { return false; }
    bool isSecureAirPrintCapable() const override { return false; }
    bool isAirFaxCapable() const override { return false; }
    TVKPrinterLocationType locationType() const override { return TVKPrinterLocationTypeWiFiSetupMode; }
    std::optional<QSet<QString>> hostIPAddresses() const override;

    // ITVKPrinterRepresentation
    std::int64_t representationOrder() const override { return TVKRepresentationOrder::SetupMode; }
};

} // namespace pravon
