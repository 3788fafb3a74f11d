/*
 * Checks the wording of the warning for printers set up over an unsupported connection, and the
 * answers the printer interface gives when an implementation leaves its optional members alone.
 * The two tests share no state, and both call the code directly without discovering a printer.
 */
#include "discovery/printer/ITVKPrinter.h"
#include "discovery/printer/TVKPrinterSetupWarning.h"
#include "tests/support/SettablePrinter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pravon;

TEST(PrinterProtocolTest, SetupWarningTable) {
    using Origin = TVKPrinterSetupWarning::Origin;
    // The description follows print capability alone, whatever the origin.
    const QString scanOnly = "This system supports scanning for devices connected via Bonjour only, but this device can not be "
                             "discovered via Bonjour. Please enable Bonjour on your device, ensure that the device is "
                             "connected to the same local network as this computer.";
    const QString printing = "This system supports scanning and faxing features for devices connected via Bonjour only, but "
                             "this device can not be discovered via Bonjour. You may continue to setup this device for "
                             "printing only. To use all device functions, enable Bonjour on your device, ensure that the "
                             "device is connected to the same local network as this computer.";
    struct Case {
        Origin origin;
        bool printCapable;
        QString title, description;
    };
    // All four pairs of origin and capability. The origin changes the title only when the device
    // can print; without printing both origins give the same warning.
    const Case cases[] = {
        {Origin::NetworkPrinter, false, "Unsupported connection type.", scanOnly},
        {Origin::TypedAddressPrinter, false, "Unsupported connection type.", scanOnly},
        {Origin::NetworkPrinter, true, "Some of your device functions may be unavailable.", printing},
        {Origin::TypedAddressPrinter, true, "Scanning functions will not be available", printing},
    };
    for (const Case &c : cases) {
        const auto warning = TVKPrinterSetupWarning::unsupportedConnectionWarning(c.origin, c.printCapable);
        // Exactly the two keys read below, so an added entry fails here.
        EXPECT_EQ(warning.size(), 2);
        EXPECT_EQ(warning.value(TVKSetupWarningTitleKey), c.title);
        EXPECT_EQ(warning.value(TVKSetupWarningDescriptionKey), c.description);
    }
}

TEST(PrinterProtocolTest, OptionalMembersDefaultToNotImplemented) {
    // The interface's own answers for the optional members (a settable printer overrides only
    // respondsTo, for its AirPrint name; the interface's is asked directly).
    test::SettablePrinter printer;
    // The qualified call skips virtual dispatch and reaches the interface's own body. A new
    // optional member has to be added to this list to be covered.
    for (auto member : {ITVKPrinter::OptionalMember::UpdateInfoWithInstalledSoftware,
                        ITVKPrinter::OptionalMember::NeedsPrintingProtocolsSupportInfo,
                        ITVKPrinter::OptionalMember::SupportedPrintingProtocols,
                        ITVKPrinter::OptionalMember::AirPrintServiceName, ITVKPrinter::OptionalMember::AlternateVeskURI})
        EXPECT_FALSE(printer.ITVKPrinter::respondsTo(member));
    EXPECT_FALSE(printer.needsPrintingProtocolsSupportInfo());
    EXPECT_FALSE(printer.respondsToSetupWarningInfo());
    // With no warning to give, the result must test as false.
    EXPECT_FALSE(printer.setupWarningInfo());
}
