// How the USB processor judges a network from the bands, 5 GHz channels and selected band the
// device reports.
#include "netconfig/processor/TVKUSBPrinterConfigurationProcessor.h"
#include "tests/netconfig/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

// Only the band and channel vary between the networks. Band 1 stands for 2.4 GHz, -1 for 5 GHz and
// 0 for unknown.
TVKWirelessNetworkPtr networkOnBand(int band, std::optional<int> channel) {
    return std::make_shared<const TVKWirelessNetwork>(QStringLiteral("Net"), QString(), 0.5,
                                                      QSet<QString>{TVKWirelessNetwork::SecurityWPA2Personal}, band,
                                                      channel);
}

TEST(USBCompatibility, VerdictsFromTheDeviceReport) {
    struct Case {
        const char *name;
        std::optional<QStringList> bands;
        // Restricts 5 GHz networks only: with {36, 40} listed, the 2.4 GHz network on channel 6
        // still gets 1.
        std::optional<QList<int>> channels;
        QString selected;
        // Expected verdicts: 1 fits, 2 band not supported, 3 channel outside the list, 4 band
        // switched off by the selected one.
        int on24;      // a 2.4 GHz network
        int on5;       // a 5 GHz network on channel 36
        int on5Far;    // a 5 GHz network on channel 149
        // Without a number there is nothing to compare with the channel list, so {36, 40} gives 1
        // here but 3 for channel 149.
        int on5NoChan; // a 5 GHz network without a channel number
    };
    // A null string, meaning no selected band was reported; the rows with QStringLiteral("") cover
    // the empty but non-null one.
    const QString none;
    // The rows also fix which verdict wins when several apply. With only channel 36 listed and 2.4
    // GHz selected, channel 149 breaks both rules and must give 4, not 3; on a device with 2.4 GHz
    // alone it gives 2.
    const QList<Case> cases = {
        {"nothing reported: every network fits", std::nullopt, std::nullopt, none, 1, 1, 1, 1},
        {"empty band list: no restriction", QStringList{}, std::nullopt, QStringLiteral("2.4GHz"), 1, 1, 1, 1},
        {"2.4 GHz only", QStringList{"2.4GHz"}, std::nullopt, none, 1, 2, 2, 2},
        {"5 GHz only", QStringList{"5GHz"}, std::nullopt, none, 2, 1, 1, 1},
        {"auto: no band restriction", QStringList{"auto"}, std::nullopt, none, 1, 1, 1, 1},
        {"auto with 2.4 GHz selected: 5 GHz switched off", QStringList{"auto"}, std::nullopt, QStringLiteral("2.4GHz"),
         1, 4, 4, 4},
        {"both with 5 GHz selected: 2.4 GHz switched off", QStringList{"2.4GHz", "5GHz"}, std::nullopt,
         QStringLiteral("5GHz"), 4, 1, 1, 1},
        {"both with auto selected", QStringList{"2.4GHz", "5GHz"}, std::nullopt, QStringLiteral("auto"), 1, 1, 1, 1},
        {"channel list: a channel outside it", QStringList{"2.4GHz", "5GHz"}, QList<int>{36, 40}, none, 1, 1, 3, 1},
        {"channel list on an unsupported band stays 2", QStringList{"2.4GHz"}, QList<int>{36}, none, 1, 2, 2, 2},
        {"a switched-off band outweighs the channel list", QStringList{"2.4GHz", "5GHz"}, QList<int>{36},
         QStringLiteral("2.4GHz"), 1, 4, 4, 4},
        // An empty selected band (a device that names none) switches no band off.
        {"empty selected band: no band switched off", QStringList{"2.4GHz", "5GHz"}, std::nullopt, QStringLiteral(""),
         1, 1, 1, 1},
        {"empty selected band keeps the supported bands", QStringList{"2.4GHz"}, std::nullopt, QStringLiteral(""), 1, 2,
         2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto checker = TVKUSBPrinterConfigurationProcessor::compatibilityChecker(c.bands, c.channels, c.selected);
        EXPECT_EQ(checker(networkOnBand(1, 6)), c.on24);
        EXPECT_EQ(checker(networkOnBand(-1, 36)), c.on5);
        EXPECT_EQ(checker(networkOnBand(-1, 149)), c.on5Far);
        EXPECT_EQ(checker(networkOnBand(-1, std::nullopt)), c.on5NoChan);
        // Holds in each row, even where one band is unsupported or switched off.
        EXPECT_EQ(checker(networkOnBand(0, std::nullopt)), 1) << "an unknown band";
        // No network gives 0, which is distinct from the verdicts 1 to 4.
        EXPECT_EQ(checker(nullptr), 0);
    }
}

} // namespace
} // namespace pravon
