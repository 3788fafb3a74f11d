// The device selection's model without widgets: the message panel as a table, the filter of the
// tiles, the search menu's items, the tiles a stopped search takes away, Continue's rule, and the two timers
// (shortened through the model's timing seam) with the usage event and the alert they lead to.
#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/network/TVKPrintServicesGroup.h"
#include "discovery/setupmode/TVKUnconfiguredPrinter.h"
#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/model/TVKSelectPrinterModel.h"
#include "tests/discovery/manager/DiscoveryManagerFixture.h"
#include "tests/discovery/network/FakeService.h"
#include "tests/discovery/usb/FakeUSBDevice.h"
#include "tests/screens/RecordingUsageTracker.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"

#include <gtest/gtest.h>

using namespace pravon;
using Model = TVKSelectPrinterModel;
using Timer = Model::SearchTimer;

// Checks the selection model at two levels: static functions are compared with tables of inputs
// and results, and a live model inside SelectFixture is driven through its methods. The fixture
// feeds the model object counts and a connection state from plain fields, so a test steers it by
// assigning to them. Results come back through getters, signals and the recording tracker. Timer
// and decision results arrive later, so those tests wait with waitFor before they check the
// outcome.
TEST(SelectPrinterModel, MessagePanelTable) {
    const QString searching = QStringLiteral("Searching...");
    const QString noMatch = QStringLiteral("No devices found that match search criteria");
    const QString noneFound = QStringLiteral("No devices have been found");
    const struct {
        const char *name;
        // Filled by position; as the row names show, the order is mode, improper address, devices
        // shown, search bar shown, timer state and typed text.
        Model::PanelInput in;
        bool progressShown;
        QString progress;
        QString title; // empty: title and description hidden
        bool busy;
        // Expected only in list mode once the timer has fired; a finished address search that
        // found nothing shows the same title but sends no event.
        bool notFoundEvent;
        // True only for an empty list whose timer is None. With Running it must stay false, or
        // repeated updates would keep restarting the wait and it might not end.
        bool startsTimer;
    } cases[] = {
        {"finished search, improper address", {Model::AddressSearchFinished, true, 0, false, Timer::None, "10.1.2.3"},
         true, "", "The 10.1.2.3 IP address is not reachable.", false, false, false},
        {"finished search, found", {Model::AddressSearchFinished, false, 1, true, Timer::None, "host"},
         false, "", "", false, false, false},
        {"finished search, nothing", {Model::AddressSearchFinished, false, 0, true, Timer::None, "host"},
         true, "", noMatch, false, false, false},
        {"searching an IPv4 address", {Model::AddressSearch, false, 0, true, Timer::None, "10.1.2.3"},
         true, "Searching for device with IP address: 10.1.2.3", "", true, false, false},
        {"searching an IPv6 address", {Model::AddressSearch, false, 0, true, Timer::None, "fd00::5"},
         true, "Searching for device with IP address: fd00::5", "", true, false, false},
        {"searching a host name", {Model::AddressSearch, false, 0, true, Timer::None, "printer.local"},
         true, "Searching for device with host name: printer.local", "", true, false, false},
        {"list, devices shown, bar hidden", {Model::ListMode, false, 3, false, Timer::Running, ""},
         false, "", "", false, false, false},
        {"list, devices shown, bar shown", {Model::ListMode, false, 3, true, Timer::None, "x"},
         false, "", "", false, false, false},
        {"list, nothing, timer fired, text", {Model::ListMode, false, 0, true, Timer::Fired, "office"},
         true, "", noMatch, false, true, false},
        {"list, nothing, timer fired, no text", {Model::ListMode, false, 0, false, Timer::Fired, ""},
         true, "", noneFound, false, true, false},
        {"list, nothing, no timer yet", {Model::ListMode, false, 0, false, Timer::None, ""},
         true, searching, "", true, false, true},
        {"list, nothing, timer running", {Model::ListMode, false, 0, false, Timer::Running, ""},
         true, searching, "", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Model::Panel panel = Model::messagePanel(c.in);
        EXPECT_EQ(panel.progressShown, c.progressShown);
        EXPECT_EQ(panel.progress, c.progress);
        // Title and description appear together or not at all, so an empty expected title also
        // demands an empty description.
        EXPECT_EQ(panel.titleShown, !c.title.isEmpty());
        EXPECT_EQ(panel.title, c.title);
        EXPECT_EQ(panel.description.isEmpty(), c.title.isEmpty());
        EXPECT_EQ(panel.busy, c.busy);
        EXPECT_EQ(panel.sendsNotFoundEvent, c.notFoundEvent);
        EXPECT_EQ(panel.startsSearchTimer, c.startsTimer);
        // The panel counts as visible when either half is: the improper address row has an empty
        // progress text but still shows the panel.
        EXPECT_EQ(panel.visible(), c.progressShown || !c.title.isEmpty());
    }
}

// Any text offers the filter item first; the second item depends on what the text could be. Both
// IPv4 and IPv6 forms give an IP address search, "office-printer" gives a host name search, and
// "two words" gives neither because a host name has no space. Empty text gives no items.
TEST(SelectPrinterModel, SearchMenuItems) {
    const struct {
        const char *text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"10.0.0.7", {"Devices matching 10.0.0.7", "Search for IP address: 10.0.0.7"}},
        {"fe80::1", {"Devices matching fe80::1", "Search for IP address: fe80::1"}},
        {"office-printer", {"Devices matching office-printer", "Search for host name: office-printer"}},
        {"two words", {"Devices matching two words"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Model::searchMenuItems(QString::fromLatin1(c.text)), c.items) << c.text;
}

namespace {

// A device that answers the flow decision's question at once.
class AnsweringProbe : public ITVKProductConfigurationProbe {
public:
    // Calls done before it returns, so nothing is left pending in the probe and the device passed
    // in is not looked at.
    void probe(const std::shared_ptr<ITVKPrinter> &, std::function<void(bool)> done) override { done(false); }
};

// The member order matters. The context is built from the session and the model from the context,
// so each must be declared after what it uses; destruction then runs in reverse and the model goes
// first. The callbacks capture this, so a fixture must stay where it was built and not be copied
// or moved.
struct SelectFixture {
    test::RecordingUsageTracker tracker;
    TVKSetupSession session;
    // The parts are filled by a lambda called on the spot, because the context takes them in its
    // constructor. Only the tracker and the probe are supplied; the other parts stay empty.
    TVKModelContext context{session, [this] {
                                TVKModelContext::Parts parts;
                                parts.usageTracker = [this]() -> ITVKUsageTracker & { return tracker; };
                                parts.makeProductConfigurationProbe = []() -> std::shared_ptr<ITVKProductConfigurationProbe> {
                                    return std::make_shared<AnsweringProbe>();
                                };
                                return parts;
                            }()};
    // The not-found timer test sets all, while the search timer test sets arranged to make the
    // message panel disappear.
    qsizetype all = 0;
    qsizetype arranged = 0;
    bool connected = true;
    Model model;
    explicit SelectFixture(Model::Timing timing = Model::Timing())
        : model(context, nullptr, timing) {
        // The callbacks read the fields at each call, so a test can change a count or the
        // connection after the model exists.
        model.setObjectCounts([this] { return all; }, [this] { return arranged; });
        model.setConnectedTest([this] { return connected; });
    }
};

std::shared_ptr<test::SettablePrinter> printer(const char *name, const char *location) {
    auto p = test::SettablePrinter::make();
    p->name = QString::fromLatin1(name);
    p->location = QString::fromLatin1(location);
    return p;
}

} // namespace

// The text filters names and locations ignoring case; a placeholder device always stays; a
// non-device object is always shown.
TEST(SelectPrinterModel, FilterMatchesNameAndLocation) {
    SelectFixture f;
    const auto office = printer("Office Laser", "Second Floor");
    const auto home = printer("Home Inkjet", "");
    TVKUnconfiguredPrinter placeholder;
    // "FLOOR" finds the office printer through its location and "ink" finds the home one inside
    // "Inkjet". The home printer has no location, so only its name can match.
    const struct {
        const char *text;
        bool office, home, placeholder;
    } cases[] = {
        {"", true, true, true},          {"laser", true, false, true}, {"FLOOR", true, false, true},
        {"ink", false, true, true},      {"nothing", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // One model serves all rows, so each new pattern must fully replace the previous one:
        // after "laser" hid the home printer, "ink" has to bring it back.
        f.model.setSearchPattern(QString::fromLatin1(c.text));
        EXPECT_EQ(f.model.isShown(office.get()), c.office);
        EXPECT_EQ(f.model.isShown(home.get()), c.home);
        EXPECT_EQ(f.model.isShown(&placeholder), c.placeholder);
        // Null takes the place of an object that is no device, which no pattern may hide.
        EXPECT_TRUE(f.model.isShown(nullptr));
    }
    f.model.setSearchPattern(QString());
}

// The 30-second search timer (shortened): nothing shown until it fires, then the not-found texts
// and the "DeviceNotFound" usage event with the typed text.
TEST(SelectPrinterModel, SearchTimerLeadsToTheNotFoundPanelAndEvent) {
    Model::Timing timing;
    timing.searchInterval = std::chrono::milliseconds(100);
    SelectFixture f(timing);
    // With nothing arranged and no timer yet, this first update is what starts the search timer.
    EXPECT_EQ(f.model.updateDiscoveryProgress().progress, QStringLiteral("Searching..."));
    EXPECT_EQ(f.model.searchTimerState(), Timer::Running);
    // Typed after the timer started, yet the event below carries "office": the text must be taken
    // when the timer fires, not when it starts.
    f.model.setSearchPattern(QStringLiteral("office"));
    ASSERT_TRUE(test::waitFor([&] { return f.model.searchTimerState() == Timer::Fired; }));
    EXPECT_EQ(f.model.currentPanel().title, QStringLiteral("No devices found that match search criteria"));
    // Looks for the one entry rather than comparing the whole list, so other events do not break
    // the test.
    EXPECT_TRUE(f.tracker.events.contains(QStringLiteral("PrinterDiscovery|DeviceNotFound|office")));
    EXPECT_GE(f.tracker.dispatches, 1);
    // A device shown stops the timer and hides the panel.
    f.arranged = 1;
    EXPECT_FALSE(f.model.updateDiscoveryProgress().visible());
    // None rather than Running means that a list which becomes empty again starts a fresh wait, as
    // the panel table expects for that state.
    EXPECT_EQ(f.model.searchTimerState(), Timer::None);
}

// The not-found timer: while connected it ends quietly after its seventh tick; while not
// connected and with no tile, the first tick presents the alert; with a tile it does not.
TEST(SelectPrinterModel, NotFoundTimerAlertsOnlyWhenDisconnectedWithoutDevices) {
    Model::Timing timing;
    // The connected row has to sit through seven ticks, about 140 ms at this interval.
    timing.notFoundInterval = std::chrono::milliseconds(20);
    const struct {
        const char *name;
        bool connected;
        qsizetype tiles;
        int alerts;
    } cases[] = {
        {"connected, no device", true, 0, 0},
        {"not connected, no device", false, 0, 1},
        {"not connected, a device", false, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SelectFixture f(timing);
        f.connected = c.connected;
        f.all = c.tiles;
        int alerts = 0;
        QObject::connect(&f.model, &Model::presentNotFoundAlert, [&] { ++alerts; });
        f.model.startNotFoundTimer();
        EXPECT_TRUE(f.model.isNotFoundTimerRunning());
        // Waits until the timer ends by itself, so the alert count checked next is final for the
        // row, including the rows that expect none.
        ASSERT_TRUE(test::waitFor([&] { return !f.model.isNotFoundTimerRunning(); }));
        EXPECT_EQ(alerts, c.alerts);
        // The count is back at its full value once the timer has ended, so a later start gets all
        // its cycles.
        EXPECT_EQ(f.model.printerNotFoundCyclesLeft(), Model::NotFoundCycles);
    }
}

// A confirmed choice sends one event with the device's connection type.
TEST(SelectPrinterModel, DeviceSelectionEvent) {
    SelectFixture f;
    // The class of the device decides the action, ConnectionTypeUSB here, and its name becomes the
    // label.
    auto usb = std::make_shared<test::SettableUSBPrinter>();
    usb->name = QStringLiteral("Desk Printer");
    f.model.trackDeviceSelection(usb);
    // A null choice must add neither an event nor a dispatch; the totals below still stand at one.
    f.model.trackDeviceSelection(nullptr);
    EXPECT_EQ(f.tracker.events, QStringList{QStringLiteral("ConnectionTypeCategory|ConnectionTypeUSB|Desk Printer")});
    EXPECT_EQ(f.tracker.dispatches, 1);
}

// A stopped search of discovery takes away the tiles of its own devices only (the manager reports
// no single losses then): one real device of each printer class, and a device of no class of
// discovery, against each search's stop as the manager reports it.
TEST(SelectPrinterModel, AStoppedSearchTakesAwayTheTilesOfItsDevices) {
    SelectFixture f;
    QList<Model::Search> stopped;
    QObject::connect(&f.model, &Model::searchStopped, [&](Model::Search search) { stopped << search; });
    test::DiscoveryParts parts;
    const auto discovery = parts.makeManager();
    TVKDeviceDiscoveryManager &manager = *discovery;
    // The test calls the manager's callbacks on the model directly, so the order of the signals is
    // exactly the order of these three lines.
    f.model.deviceDiscoveryManagerDidStopWirelessBrowser(manager);
    f.model.deviceDiscoveryManagerDidStopUSBBrowser(manager);
    f.model.deviceDiscoveryManagerDidStopNetworkBrowser(manager);
    EXPECT_EQ(stopped,
              (QList<Model::Search>{Model::Search::Wireless, Model::Search::USB, Model::Search::Network}));
    // The rows below use only the static tileGoesWithSearch, so the model's timer is not needed
    // any more.
    f.model.cancelNotFoundTimer();

    const auto setupMode =
        TVKWirelessPrinter::printerWithWirelessNetwork(test::scannedNetwork("QZ-Setup-Model 400"));
    // The factory returns a pointer that the table dereferences, so a null result has to end the
    // test here.
    ASSERT_NE(setupMode, nullptr);
    const auto usb = std::make_shared<TVKUSBPrinter>(std::make_shared<test::FakeUSBDevice>());
    auto service = std::make_shared<test::FakeService>(QStringLiteral("Office"), QStringLiteral("_ipp._tcp."),
                                                       QStringLiteral("dev1"));
    service->makeAndModel = QStringLiteral("QZ Model 400");
    service->addresses = {QStringLiteral("10.0.0.5")};
    auto group = TVKPrintServicesGroup::make();
    group->appendService(service);
    group->cancelResolveServices();
    TVKImageLoader::Configuration idle;
    // A loopback address keeps image requests from leaving the machine.
    idle.deviceDataServerURL = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    const auto network = TVKNetworkPrinter::printerWithServicesGroup(group, TVKImageLoader::make(idle));
    ASSERT_NE(network, nullptr);
    const auto typed = std::make_shared<TVKNotPublishedPrinter>(QSet<QString>{QStringLiteral("10.0.0.7")});
    const TVKUnconfiguredPrinter placeholder;
    const auto other = test::SettablePrinter::make();

    const struct {
        const char *name;
        // A reference keeps the real class of the device visible to tileGoesWithSearch; the
        // objects above must therefore outlive the table.
        const ITVKPrinter &device;
        bool wireless, usb, network;
    } cases[] = {
        {"setup mode", *setupMode, true, false, false},
        {"USB", *usb, false, true, false},
        {"network", *network, false, false, true},
        {"typed address", *typed, false, false, true},
        {"placeholder", placeholder, false, false, false},
        {"no class of discovery", *other, false, false, false},
    };
    // No row has more than one true, so a tile goes with one search at most. A typed address goes
    // with the network search, while the placeholder survives all three stops.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Model::tileGoesWithSearch(Model::Search::Wireless, c.device), c.wireless);
        EXPECT_EQ(Model::tileGoesWithSearch(Model::Search::USB, c.device), c.usb);
        EXPECT_EQ(Model::tileGoesWithSearch(Model::Search::Network, c.device), c.network);
    }
}

// Continue's rule: it goes on with a device, and one decision at a time. A refused decision
// reports nothing; the one that runs reports once and then lets the next one go.
TEST(SelectPrinterModel, ContinueGoesOnWithADeviceOneDecisionAtATime) {
    SelectFixture f;
    // The starter does nothing and returns false, so no web setup begins during the test.
    f.model.setWebSetupStarter([](const std::shared_ptr<ITVKPrinter> &) { return false; });
    const auto device = printer("Office Laser", "");
    EXPECT_FALSE(f.model.canContinueWith(nullptr));
    EXPECT_TRUE(f.model.canContinueWith(device.get()));
    int changes = 0;
    QObject::connect(&f.model, &Model::decidingChanged, [&] { ++changes; });
    int reports = 0;
    const auto count = [&reports](const TVKDeviceFlowDecision::Outcome &) { ++reports; };
    // A refused call must not announce a change either: changes is still expected to be 1 after
    // the accepted call that follows.
    EXPECT_FALSE(f.model.makeDecisionForFurtherDeviceSetup(nullptr, count));
    EXPECT_FALSE(f.model.isDeciding());
    ASSERT_TRUE(f.model.makeDecisionForFurtherDeviceSetup(device, count));
    // The decision is still open when the call returns, even though the fixture's probe answers at
    // once; the outcome is delivered later, while waitFor waits.
    EXPECT_TRUE(f.model.isDeciding());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(f.model.canContinueWith(device.get()));
    EXPECT_FALSE(f.model.makeDecisionForFurtherDeviceSetup(device, count));
    ASSERT_TRUE(test::waitFor([&] { return reports > 0; }));
    // By the time the outcome has been reported the model must be free again, with the second
    // decidingChanged already sent.
    EXPECT_FALSE(f.model.isDeciding());
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(f.model.canContinueWith(device.get()));
    EXPECT_TRUE(f.model.makeDecisionForFurtherDeviceSetup(device, count));
    // Two accepted decisions give two reports, and the refused ones add none. Waiting also matters
    // for lifetime: count refers to the local reports, so the second outcome should arrive before
    // the test returns.
    ASSERT_TRUE(test::waitFor([&] { return reports == 2; }));
}
