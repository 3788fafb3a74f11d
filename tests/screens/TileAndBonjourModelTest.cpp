// The device tile's rules (spacing, text, picture) and the enable-Bonjour screen's model: which
// device it finds at load, what the choice allows and which device Continue goes on with.
#include "discovery/printer/TVKPrinterSetupWarning.h"
#include "discovery/setupmode/TVKUnconfiguredPrinter.h"
#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/model/TVKEnableBonjourModel.h"
#include "screens/setup/model/TVKPrinterTileModel.h"
#include "tests/discovery/setupmode/ScriptedWifiScans.h"
#include "tests/support/SettablePrinter.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace pravon;
using Picture = TVKPrinterTileModel::Picture;

TEST(PrinterTileModel, RightSpacingTable) {
    const struct {
        double row, box;
        qsizetype count, index;
        double expected;
    } cases[] = {
        {900, 254, 3, 0, 0},   {900, 254, 3, 1, 23},  {900, 254, 3, 2, 46}, // spread; the last one capped
        {700, 254, 3, 0, 0},   {700, 254, 3, 2, 0},                          // narrower than the boxes
        {900, 254, 0, 0, 0},                                                 // no tiles
        {1000, 200, 2, 1, 300}, {1000, 200, 2, 0, 0},
        {254, 254, 1, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(TVKPrinterTileModel::rightSpacing(c.row, c.box, c.count, c.index), c.expected, 0.001)
            << c.row << " " << c.box << " " << c.count << " " << c.index;
}

TEST(PrinterTileModel, DescriptionTable) {
    const struct {
        const char *name, *identifier, *location, *expected;
    } cases[] = {
        {"Office", "", "", "Office"},
        {"Office", "[A1B2]", "", "Office [A1B2]"},
        {"Office", "", "Floor 2", "Office\nFloor 2"},
        {"Office", "[A1B2]", "Floor 2", "Office [A1B2]\nFloor 2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVKPrinterTileModel::printerDescription(QString::fromUtf8(c.name), QString::fromUtf8(c.identifier),
                                                          QString::fromUtf8(c.location)),
                  QString::fromUtf8(c.expected));
}

TEST(PrinterTileModel, PictureTable) {
    const struct {
        bool image, print, scan, awaiting, selected;
        Picture expected;
        const char *resource;
    } cases[] = {
        {true, true, true, true, true, Picture::DeviceImage, ""},
        {false, true, false, true, false, Picture::UnconfiguredPrinter, "UnconfiguredPrinterBlue"},
        {false, true, false, true, true, Picture::UnconfiguredPrinterSelected, "UnconfiguredPrinterSelected"},
        {false, true, true, false, false, Picture::ConfiguredPrinter, "ConfiguredPrinter"},
        {false, true, false, false, true, Picture::ConfiguredPrinterSelected, "ConfiguredPrinterSelected"},
        {false, false, true, false, true, Picture::Scanner, ""},
        {false, false, false, false, false, Picture::None, ""},
    };
    for (const auto &c : cases) {
        const Picture picture = TVKPrinterTileModel::picture(c.image, c.print, c.scan, c.awaiting, c.selected);
        EXPECT_EQ(int(picture), int(c.expected));
        EXPECT_EQ(TVKPrinterTileModel::pictureName(picture), QString::fromLatin1(c.resource));
    }
}

// The placeholder picture belongs to the devices that are not set up yet: the placeholder of a new
// wireless device and a device in Wi-Fi setup mode, whatever their location answers; not a device
// at a typed address nor any other.
TEST(PrinterTileModel, DevicesThatAwaitTheirSetup) {
    const auto setupMode =
        TVKWirelessPrinter::printerWithWirelessNetwork(test::scannedNetwork("QZ-Setup-Model 400"));
    ASSERT_NE(setupMode, nullptr);
    const TVKUnconfiguredPrinter placeholder;
    const TVKNotPublishedPrinter typed(QSet<QString>{QStringLiteral("10.0.0.7")});
    auto sameLocation = test::SettablePrinter::make();
    sameLocation->place = TVKPrinterLocationTypeWiFiSetupMode;
    EXPECT_TRUE(TVKPrinterTileModel::awaitsSetup(*setupMode));
    EXPECT_TRUE(TVKPrinterTileModel::awaitsSetup(placeholder));
    EXPECT_FALSE(TVKPrinterTileModel::awaitsSetup(typed));
    EXPECT_FALSE(TVKPrinterTileModel::awaitsSetup(*sameLocation));
}

namespace {

class AddressedPrinter : public test::SettablePrinter {
public:
    QSet<QString> addresses;
    std::optional<QSet<QString>> hostIPAddresses() const override { return addresses; }
};

std::shared_ptr<AddressedPrinter> addressed(TVKPrinterLocationType type, QSet<QString> addresses, bool prints = true) {
    auto p = std::make_shared<AddressedPrinter>();
    p->place = type;
    p->addresses = std::move(addresses);
    p->prints = prints;
    p->scans = true;
    return p;
}

} // namespace

TEST(EnableBonjourModel, AcceptsOnlyTypedAddressAndWSDiscoveryDevices) {
    EXPECT_TRUE(TVKEnableBonjourModel::acceptsDevice(addressed(TVKPrinterLocationTypeManual, {})));
    EXPECT_TRUE(TVKEnableBonjourModel::acceptsDevice(addressed(TVKPrinterLocationTypeWSDiscovery, {})));
    EXPECT_FALSE(TVKEnableBonjourModel::acceptsDevice(addressed(TVKPrinterLocationTypeBonjour, {})));
    EXPECT_FALSE(TVKEnableBonjourModel::acceptsDevice(addressed(TVKPrinterLocationTypeUSB, {})));
    EXPECT_FALSE(TVKEnableBonjourModel::acceptsDevice(nullptr));
}

// A Bonjour device among the discovered ones counts only when it is a network printer sharing an
// address; Continue follows the choice for a printing device and waits for Bonjour for a
// scan-only one.
TEST(EnableBonjourModel, ChoiceAndContinueTable) {
    TVKSetupSession session;
    TVKModelContext context(session, {});
    const auto other = addressed(TVKPrinterLocationTypeBonjour, {"10.0.0.9"});
    const struct {
        const char *name;
        bool prints;
        bool found;
        int choice;
        bool canContinue;
        bool continuesWithBonjour;
        bool choiceVisible;
    } cases[] = {
        {"printer, waiting", true, false, 0, true, false, true},
        {"printer, found, Bonjour chosen", true, true, 0, true, true, true},
        {"printer, found, current connection chosen", true, true, 1, true, false, true},
        {"scanner, waiting", false, false, 0, false, false, false},
        {"scanner, found", false, true, 0, true, true, false},
        {"scanner, found, row 1 still uses Bonjour", false, true, 1, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto selected = addressed(TVKPrinterLocationTypeWSDiscovery, {"10.0.0.5"}, c.prints);
        const auto bonjour = addressed(TVKPrinterLocationTypeBonjour, {"10.0.0.5"}, c.prints);
        TVKEnableBonjourModel model(context, {other, selected}, selected);
        model.viewDidLoad();
        // SettablePrinter is no network printer: the load finds nothing among these.
        EXPECT_EQ(model.foundBonjourDevice(), nullptr);
        if (c.found)
            model.setFoundBonjourDevice(bonjour);
        model.setChoice(c.choice);
        EXPECT_EQ(model.canContinue(), c.canContinue);
        EXPECT_EQ(model.isChoiceVisible(), c.choiceVisible);
        EXPECT_EQ(model.continuationDevice(), c.continuesWithBonjour ? std::shared_ptr<ITVKPrinter>(bonjour)
                                                                     : std::shared_ptr<ITVKPrinter>(selected));
        EXPECT_TRUE(model.sharesAddressWithSelectedDevice({"10.0.0.5", "10.0.0.6"}));
        EXPECT_FALSE(model.sharesAddressWithSelectedDevice({"10.0.0.9"}));
    }
}

namespace {

// A device carrying discovery's own setup warning.
class DiscoveryWarnedPrinter : public test::SettablePrinter {
public:
    QMap<QString, QString> warning;
    bool respondsToSetupWarningInfo() const override { return true; }
    std::optional<QMap<QString, QString>> setupWarningInfo() const override { return warning; }
};

} // namespace

// The warnings of discovery speak of this computer and this system, not of another platform's.
TEST(EnableBonjourModel, WarningSpeaksOfThisComputer) {
    TVKSetupSession session;
    TVKModelContext context(session, {});
    for (const auto origin :
         {TVKPrinterSetupWarning::Origin::NetworkPrinter, TVKPrinterSetupWarning::Origin::TypedAddressPrinter})
        for (const bool prints : {true, false}) {
            SCOPED_TRACE(prints);
            auto selected = std::make_shared<DiscoveryWarnedPrinter>();
            selected->place = TVKPrinterLocationTypeWSDiscovery;
            selected->warning = TVKPrinterSetupWarning::unsupportedConnectionWarning(origin, prints);
            TVKEnableBonjourModel model(context, {selected}, selected);
            const QString text = model.notFoundTitle() + QLatin1Char(' ') + model.notFoundDescription();
            EXPECT_FALSE(text.contains(QStringLiteral("Mac"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("OS X"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("this computer"))) << text.toStdString();
            EXPECT_TRUE(model.notFoundDescription().startsWith(QStringLiteral("This system supports")));
        }
}
