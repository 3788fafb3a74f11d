// The connect screen's decisions: the found queue judged as a table (driver origin, match class,
// shared queues of another computer, the AirPrint driver, printers the user accepted before), the
// scan test offered at construction and after the queue, the queue type, the creation's progress
// text and the queue usage event's action.
#include "screens/setup/model/TVKConnectToDeviceModel.h"

#include <gtest/gtest.h>

namespace pravon::test {

using ConnectModel = TVKConnectToDeviceModel;

TEST(ConnectToDeviceModel, TheFoundQueueIsJudgedByItsDriverAndMatch) {
    struct Case {
        const char *name;
        ConnectModel::QueueFacts facts;
        bool warnedBefore;
        ConnectModel::Judgement judgement;
    };
    const auto facts = [](unsigned origin, qint64 match, bool airPrintDriver = false, bool sharedGeneric = false) {
        ConnectModel::QueueFacts f;
        f.driverOrigin = origin;
        f.matchResult = match;
        f.useAirPrintDriver = airPrintDriver;
        f.airPrintOrGenericSharedQueue = sharedGeneric;
        f.printerURI = QStringLiteral("ipp://printer-%1-%2-%3-%4.local/ipp/print")
                           .arg(origin).arg(match).arg(airPrintDriver).arg(sharedGeneric);
        return f;
    };
    ConnectModel::QueueFacts scanner = facts(0, 0);
    scanner.devicePrints = false;
    const Case cases[] = {
        {"the maker's driver", facts(3, 2), false, ConnectModel::Judgement::AcceptQueue},
        {"the maker's driver, needing an update", facts(3, 3), false, ConnectModel::Judgement::ReloadQueueStep},
        {"AirPrint driver, AirPrint not in use", facts(2, 2), false, ConnectModel::Judgement::ReloadQueueStep},
        {"AirPrint driver in use", facts(2, 2, true), false, ConnectModel::Judgement::AcceptQueue},
        {"generic driver", facts(1, 2), false, ConnectModel::Judgement::ReloadQueueStep},
        {"generic driver, kept before", facts(1, 2), true, ConnectModel::Judgement::AcceptQueue},
        {"AirPrint driver, kept before, needing an update", facts(2, 3), true, ConnectModel::Judgement::ReloadQueueStep},
        {"shared queue with a generic driver", facts(1, 2, false, true), false, ConnectModel::Judgement::AcceptQueue},
        {"shared queue needing an update", facts(1, 3, false, true), false, ConnectModel::Judgement::ReloadQueueStep},
        {"no PPD", facts(0, 1), false, ConnectModel::Judgement::ReloadQueueStep},
        {"a device that only scans", scanner, false, ConnectModel::Judgement::AcceptQueue},
    };
    ConnectModel model;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.warnedBefore)
            model.markPrinterAsAlreadyWarned(c.facts.printerURI);
        EXPECT_EQ(model.judge(c.facts).judgement, c.judgement);
    }
    // What one connect screen accepted holds for the next one.
    EXPECT_TRUE(ConnectModel().isPrinterAlreadyWarned(facts(1, 2).printerURI));
    EXPECT_FALSE(ConnectModel().isPrinterAlreadyWarned(facts(2, 2).printerURI));
}

TEST(ConnectToDeviceModel, TheScanTestIsOfferedWhereTheDeviceScans) {
    // At construction.
    EXPECT_TRUE(ConnectModel::offersScanTest(4, true, std::nullopt, 0, false));
    EXPECT_TRUE(ConnectModel::offersScanTest(4, false, true, 0, false));
    EXPECT_FALSE(ConnectModel::offersScanTest(4, false, std::nullopt, 0, true));
    EXPECT_FALSE(ConnectModel::offersScanTest(16, true, true, 0, true));
    EXPECT_FALSE(ConnectModel::offersScanTest(8, true, true, 0, true));
    EXPECT_TRUE(ConnectModel::offersScanTest(1, true, std::nullopt, 1, true));
    EXPECT_FALSE(ConnectModel::offersScanTest(1, true, std::nullopt, 1, false));
    // After the queue: the capability, a queue naming the scanner, and AirScan where AirPrint is used.
    ConnectModel::QueueFacts facts;
    facts.driverOrigin = 3;
    facts.scanCapability = 1;
    facts.queueNamesScanner = true;
    EXPECT_TRUE(ConnectModel().judge(facts).offerScanTest);
    facts.queueNamesScanner = false;
    EXPECT_FALSE(ConnectModel().judge(facts).offerScanTest);
    facts.queueNamesScanner = true;
    facts.useAirPrintDriver = true;
    facts.airScanSupported = false;
    EXPECT_FALSE(ConnectModel().judge(facts).offerScanTest);
    facts.scanCapability = 2;
    facts.airScanSupported = true;
    EXPECT_FALSE(ConnectModel().judge(facts).offerScanTest);
}

TEST(ConnectToDeviceModel, QueueTypeProgressAndUsageEvent) {
    EXPECT_EQ(ConnectModel::queueType(true, true, true), 3);
    EXPECT_EQ(ConnectModel::queueType(false, true, false), 0);
    EXPECT_EQ(ConnectModel::queueType(false, false, true), 0);
    EXPECT_EQ(ConnectModel::queueType(false, false, false), 1);
    EXPECT_EQ(ConnectModel::progressMessage(0), QString());
    EXPECT_EQ(ConnectModel::progressMessage(0x20 | 0x80), QStringLiteral("Gathering device information..."));
    EXPECT_EQ(ConnectModel::progressMessage(0x80), QStringLiteral("Creating the printer queue..."));
    EXPECT_EQ(ConnectModel::progressMessage(0x04), QStringLiteral("Setting up the device..."));
    EXPECT_EQ(ConnectModel::queueUsageAction(3, true), QStringLiteral("QZPrintQueueDidCreate"));
    EXPECT_EQ(ConnectModel::queueUsageAction(3, false), QStringLiteral("QZPrintQueueDidAccept"));
    EXPECT_EQ(ConnectModel::queueUsageAction(2, true), QStringLiteral("NonQZPrintQueueDidCreate"));
    EXPECT_EQ(ConnectModel::queueUsageAction(1, false), QStringLiteral("NonQZPrintQueueDidAccept"));
    EXPECT_EQ(ConnectModel::testPageTitle(false), QStringLiteral("Your QZ product setup is complete"));
    EXPECT_EQ(ConnectModel::testPageTitle(true), QStringLiteral("Printing is enabled"));
    EXPECT_EQ(ConnectModel::screenTitle(false), QStringLiteral("Enable Scanning"));
}

} // namespace pravon::test
