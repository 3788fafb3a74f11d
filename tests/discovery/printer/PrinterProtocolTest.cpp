#include "discovery/printer/ITVKPrinter.h"
#include "discovery/printer/TVKPrinterSetupWarning.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pravon;

TEST(PrinterProtocolTest, SetupWarningTable) {
    using Origin = TVKPrinterSetupWarning::Origin;
    const QString scanOnly = "OS X supports scanning for devices connected via Bonjour only, but this device can not be "
                             "discovered via Bonjour. Please enable Bonjour on your device, ensure that the device is "
                             "connected to the same local network as your Mac.";
    const QString printing = "OS X supports scanning and faxing features for devices connected via Bonjour only, but "
                             "this device can not be discovered via Bonjour. You may continue to setup this device for "
                             "printing only. To use all device functions, enable Bonjour on your device, ensure that the "
                             "device is connected to the same local network as your Mac.";
    struct Case {
        Origin origin;
        bool printCapable;
        QString title, description;
    };
    const Case cases[] = {
        {Origin::NetworkPrinter, false, "Unsupported connection type.", scanOnly},
        {Origin::TypedAddressPrinter, false, "Unsupported connection type.", scanOnly},
        {Origin::NetworkPrinter, true, "Some of your device functions may be unavailable.", printing},
        {Origin::TypedAddressPrinter, true, "Scanning functions will not be available", printing},
    };
    for (const Case &c : cases) {
        const auto warning = TVKPrinterSetupWarning::unsupportedConnectionWarning(c.origin, c.printCapable);
        EXPECT_EQ(warning.size(), 2);
        EXPECT_EQ(warning.value(TVKSetupWarningTitleKey), c.title);
        EXPECT_EQ(warning.value(TVKSetupWarningDescriptionKey), c.description);
    }
}

TEST(PrinterProtocolTest, OptionalMembersDefaultToNotImplemented) {
    // A minimal printer: every required member, no optional one.
    struct Minimal : ITVKPrinter, ITVKPrinterRepresentation {
        void startLoadPrinterImage() override {}
        void cancelLoadPrinterImage() override {}
        std::optional<QString> printSystemURLForQueueType(TVKQueueType) const override { return std::nullopt; }
        QString identifier() const override { return "id"; }
        QString serialNumber() const override { return {}; }
        QString humanReadableName() const override { return {}; }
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
        std::optional<QStringList> products() const override { return QStringList{}; }
        bool isPrintCapable() const override { return true; }
        bool isScanCapable() const override { return false; }
        bool isAirPrintCapable() const override { return false; }
        bool isAirScanCapable() const override { return false; }
        bool isSecureAirPrintCapable() const override { return false; }
        bool isAirFaxCapable() const override { return false; }
        TVKPrinterLocationType locationType() const override { return TVKPrinterLocationTypeManual; }
        std::optional<QSet<QString>> hostIPAddresses() const override { return std::nullopt; }
        std::int64_t representationOrder() const override { return TVKRepresentationOrder::Local; }
    } printer;
    for (auto member : {ITVKPrinter::OptionalMember::UpdateInfoWithInstalledSoftware,
                        ITVKPrinter::OptionalMember::NeedsPrintingProtocolsSupportInfo,
                        ITVKPrinter::OptionalMember::SupportedPrintingProtocols,
                        ITVKPrinter::OptionalMember::AirPrintServiceName, ITVKPrinter::OptionalMember::AlternateVeskURI})
        EXPECT_FALSE(printer.respondsTo(member));
    EXPECT_FALSE(printer.needsPrintingProtocolsSupportInfo());
    EXPECT_FALSE(printer.respondsToSetupWarningInfo());
    EXPECT_FALSE(printer.setupWarningInfo());
}
