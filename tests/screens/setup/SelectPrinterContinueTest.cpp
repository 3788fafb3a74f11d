// The device selection around Continue: the spinner while the flow decision waits for the
// device, the screen released during that wait or left by Back, the web-setup manager the
// decision starts (kept, made the session's, shut down when the selection shows again or when
// its screen cannot be made), the scan test the decision leads to, the enable-Bonjour screen's
// Continue starting a web setup, and a device's name from the network on its tile.
#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewController.h"
#include "controls/TVKNotFoundIndex.h"
#include "controls/TVKProgressIndicator.h"
#include "navigation/TVKAlert.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKEnableBonjourViewController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKPreparePrinterControllerPlus.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "screens/setup/TVKScanTestPageController.h"
#include "screens/setup/TVKSelectPrinterViewControllerPlus.h"
#include "screens/setup/TVKWirelessSetupProposalViewController.h"
#include "tests/screens/setup/RecordingSetupManagersCache.h"
#include "tests/screens/setup/ScreenFixture.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/screens/RecordingScreen.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/TVKPlugInLoader.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// A probe that answers when the test says so.
class HeldProbe : public ITVKProductConfigurationProbe {
public:
    std::function<void(bool)> pending;
    int asked = 0;
    void probe(const std::shared_ptr<ITVKPrinter> &, std::function<void(bool)> done) override {
        ++asked;
        pending = std::move(done);
    }
};

// A probe that answers at once.
class AnsweringProbe : public ITVKProductConfigurationProbe {
public:
    bool configuration = true;
    void probe(const std::shared_ptr<ITVKPrinter> &, std::function<void(bool)> done) override { done(configuration); }
};

std::shared_ptr<CacheRecord> giveCache(ScreenFixture &f) {
    auto record = std::make_shared<CacheRecord>();
    f.makeSetupManagersCache = [record] { return std::make_unique<RecordingSetupManagersCache>(record); };
    return record;
}

// A selection screen above a prepare-printer screen, showing the one device, selected; its
// decision waits for `probe` and, with `startSeam`, always gets a web-setup manager without the
// context's cache.
std::shared_ptr<TVKSelectPrinterViewControllerPlus> selectionOf(ScreenFixture &f, std::shared_ptr<ITVKPrinter> device,
                                                                std::shared_ptr<ITVKProductConfigurationProbe> probe,
                                                                bool startSeam = true) {
    f.makeProductConfigurationProbe = [probe] { return probe; };
    f.nav.pushChildController(TVKNavigationChildController::make<TVKPreparePrinterControllerPlus>(f.context), false);
    f.settle();
    TVKSelectPrinterModel::Timing timing;
    timing.probeTimeLimit = Seconds(60.0);
    auto select = TVKNavigationChildController::make<TVKSelectPrinterViewControllerPlus>(f.context, nullptr, timing);
    if (startSeam)
        select->model().setWebSetupStarter([](const std::shared_ptr<ITVKPrinter> &) { return true; });
    f.nav.pushChildController(select, false);
    f.settle();
    emit select->model().deviceFound(device);
    EXPECT_TRUE(waitFor([&] { return select->shownDevices().size() == 1; }));
    select->collectionViewController()->setSelectionIndex(0);
    return select;
}

} // namespace

// The screen leaves the stack and is released while the decision waits; the device then
// answers. The decision ends without touching the released screen (the sanitizer sees to
// that), starts no web setup and pushes nothing.
TEST(SelectPrinterContinue, ScreenReleasedWhileTheDecisionWaits) {
    ScreenFixture f;
    auto cache = giveCache(f);
    auto device = SettablePrinter::make();
    device->name = QStringLiteral("Office Laser");
    device->airPrint = true; // its decision reaches the web-setup start after the wait
    auto probe = std::make_shared<HeldProbe>();
    auto select = selectionOf(f, device, probe, false);
    TVKSelectPrinterViewControllerPlus *screen = select.get();
    bool destroyed = false;
    QObject::connect(screen, &QObject::destroyed, [&] { destroyed = true; });
    // Return on the tile: the decision waits for the device, and the call has returned.
    screen->collectionViewControllerDidSelectObject(screen->collectionViewController());
    ASSERT_TRUE(probe->pending);
    EXPECT_TRUE(screen->isDeciding());
    f.nav.popChildControllerAimated(false);
    select.reset();
    ASSERT_TRUE(waitFor([&] { return destroyed; })) << "the screen was not released during the wait";
    probe->pending(true);
    f.settle();
    EXPECT_TRUE(dynamic_cast<TVKPreparePrinterControllerPlus *>(f.nav.topController().get()));
    EXPECT_TRUE(cache->startedFor.isEmpty()) << "a web setup was started for a screen that is gone";
}

// Back while the decision waits: the device answers while the screen slides out (the slide still
// holds it). The decision left behind ends there: no web setup is started, no alert comes up
// over the screen the user went back to, and nothing is pushed.
TEST(SelectPrinterContinue, BackWhileTheDecisionWaitsEndsIt) {
    ScreenFixture f;
    auto cache = giveCache(f);
    auto device = SettablePrinter::make();
    device->name = QStringLiteral("Office Laser");
    device->airPrint = true; // its decision reaches the web-setup start after the wait
    auto probe = std::make_shared<HeldProbe>();
    auto select = selectionOf(f, device, probe, false);
    f.nav.defaultContinueButton()->click();
    ASSERT_TRUE(probe->pending);
    ASSERT_TRUE(select->isDeciding());
    f.nav.defaultBackButton()->click();
    ASSERT_TRUE(dynamic_cast<TVKPreparePrinterControllerPlus *>(f.nav.topController().get()));
    const QPointer<TVKSelectPrinterViewControllerPlus> left(select.get());
    select.reset();
    ASSERT_TRUE(left) << "the screen was released before its slide ended";
    probe->pending(true);
    f.settle();
    EXPECT_TRUE(dynamic_cast<TVKPreparePrinterControllerPlus *>(f.nav.topController().get()));
    EXPECT_TRUE(cache->startedFor.isEmpty()) << "a web setup was started for a choice the user left";
    EXPECT_EQ(f.session.setupManager(), nullptr);
    bool alertShown = false;
    for (TVKAlert *alert : f.nav.window()->findChildren<TVKAlert *>())
        alertShown = alertShown || alert->isVisible();
    EXPECT_FALSE(alertShown) << "an alert of the screen left came up";
}

// Continue is reached four ways: the toolbar's button, Return or Enter on a tile, a double click
// on a tile and the screen's own action. Each goes by the one rule: not without a selected
// device, and not a second time while the decision waits (the device is asked once).
TEST(SelectPrinterContinue, EveryWayToContinueFollowsTheOneRule) {
    struct Way {
        const char *name;
        std::function<void(TVKSelectPrinterViewControllerPlus &, ScreenFixture &)> press;
    };
    const Way ways[] = {
        {"Continue button", [](auto &, ScreenFixture &f) { f.nav.defaultContinueButton()->click(); }},
        {"Return on a tile",
         [](TVKSelectPrinterViewControllerPlus &s, auto &) {
             s.collectionViewControllerDidSelectObject(s.collectionViewController());
         }},
        {"double click",
         [](TVKSelectPrinterViewControllerPlus &s, auto &) {
             s.collectionViewControllerDidHandleDoubleClick(s.collectionViewController());
         }},
        {"the screen's action",
         [](TVKSelectPrinterViewControllerPlus &s, auto &) { s.displayNextController(); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        ScreenFixture f;
        auto device = SettablePrinter::make();
        device->name = QStringLiteral("Office Laser");
        auto probe = std::make_shared<HeldProbe>();
        auto select = selectionOf(f, device, probe);
        f.settle();
        // Nothing selected: nothing starts.
        select->collectionViewController()->setSelectionIndex(TVKNotFoundIndex);
        ASSERT_FALSE(select->selectedDevice());
        EXPECT_FALSE(select->canContinue());
        EXPECT_FALSE(f.nav.defaultContinueButton()->isEnabled());
        way.press(*select, f);
        f.settle();
        EXPECT_EQ(probe->asked, 0);
        EXPECT_FALSE(select->isDeciding());
        // Selected: the decision starts, and every way pressed while it waits starts no other.
        select->collectionViewController()->setSelectionIndex(0);
        ASSERT_TRUE(waitFor([&] { return f.nav.defaultContinueButton()->isEnabled(); }));
        way.press(*select, f);
        ASSERT_TRUE(waitFor([&] { return probe->asked == 1; }, LongWaitLimitMs));
        EXPECT_TRUE(select->isDeciding());
        EXPECT_FALSE(select->canContinue());
        for (const Way &again : ways)
            again.press(*select, f);
        f.settle();
        EXPECT_EQ(probe->asked, 1) << "a second decision started while the first waited";
        probe->pending(false);
        ASSERT_TRUE(waitFor([&] { return !select->isDeciding(); }, LongWaitLimitMs));
    }
}

// The arrow keys choose a tile as a click does: the tile they reach is the selected device, Continue
// is enabled for it (the toolbar's button too), and Return then goes on with that device. Each case
// starts with no tile selected and the keyboard on the tile row.
TEST(SelectPrinterContinue, TheTileTheArrowsReachIsTheOneContinueGoesOnWith) {
    struct Case {
        const char *name;
        QList<Qt::Key> keys;
        int tile; // in the row's order: Alpha, Beta, Gamma
    };
    const Case cases[] = {
        {"Right from none: the first", {Qt::Key_Right}, 0},
        {"Left from none: the last", {Qt::Key_Left}, 2},
        {"Right, Right: the second", {Qt::Key_Right, Qt::Key_Right}, 1},
        {"past the end: the last", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, 2},
        {"Left, Left: the second", {Qt::Key_Left, Qt::Key_Left}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f;
        auto probe = std::make_shared<HeldProbe>();
        QList<std::shared_ptr<SettablePrinter>> devices;
        for (const char *name : {"Alpha Laser", "Beta Inkjet", "Gamma Office"}) {
            devices << SettablePrinter::make();
            devices.last()->name = QString::fromLatin1(name);
        }
        auto select = selectionOf(f, devices.first(), probe);
        for (qsizetype i = 1; i < devices.size(); ++i)
            emit select->model().deviceFound(devices.at(i));
        ASSERT_TRUE(waitFor([&] { return select->shownDevices().size() == 3; }));
        select->collectionViewController()->setSelectionIndex(TVKNotFoundIndex);
        f.settle();
        ASSERT_FALSE(f.nav.defaultContinueButton()->isEnabled());
        TVKCollectionView *row = select->collectionViewController()->collectionView();
        f.nav.window()->activateWindow();
        row->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return row->hasFocus(); }));
        for (const Qt::Key key : c.keys)
            QTest::keyClick(row, key);
        const std::shared_ptr<ITVKPrinter> expected = devices.at(c.tile);
        ASSERT_TRUE(waitFor([&] { return select->selectedDevice() == expected; }))
            << "the arrows chose " << (select->selectedDevice() ? select->selectedDevice()->humanReadableName().toStdString()
                                                               : std::string("nothing"));
        EXPECT_EQ(f.session.selectedDevice(), expected) << "the session did not get the tile's device";
        EXPECT_TRUE(select->canContinue());
        EXPECT_TRUE(waitFor([&] { return f.nav.defaultContinueButton()->isEnabled(); }))
            << "Continue stayed disabled with the tile the arrows chose";
        QTest::keyClick(row, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return probe->asked == 1; }, LongWaitLimitMs)) << "Return did not go on";
        probe->pending(false);
        ASSERT_TRUE(waitFor([&] { return !select->isDeciding(); }, LongWaitLimitMs));
    }
}

// A name is drawn as it reads: markup in a device's name from the network stays text.
TEST(SelectPrinterContinue, TileDrawsTheDeviceNameAsText) {
    ScreenFixture f;
    auto device = SettablePrinter::make();
    device->name = QStringLiteral("<font color=\"#ff0000\">REDREDRED</font>");
    auto select = selectionOf(f, device, std::make_shared<HeldProbe>());
    f.settle();
    QLabel *label = nullptr;
    for (auto *candidate : f.nav.window()->findChildren<QLabel *>(QStringLiteral("textLabel")))
        if (candidate->isVisible())
            label = candidate;
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("<font")));
    const QImage image = label->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                ++red;
        }
    EXPECT_EQ(red, 0) << "the name was drawn as markup";
}

// While the decision waits for the device, the spinner shows and Continue is off; afterwards the
// panel's look and Continue come back.
TEST(SelectPrinterContinue, SpinnerShowsAndContinueIsOffWhileTheDecisionWaits) {
    ScreenFixture f;
    auto device = SettablePrinter::make();
    device->name = QStringLiteral("Office Laser");
    auto probe = std::make_shared<HeldProbe>();
    auto select = selectionOf(f, device, probe);
    f.settle();
    ASSERT_TRUE(f.nav.defaultContinueButton()->isEnabled());
    EXPECT_FALSE(select->mainProgressIndicator()->isVisible()); // devices shown: the panel is idle
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!probe->pending || seen)
            return;
        seen = true;
        EXPECT_TRUE(select->isDeciding());
        EXPECT_TRUE(select->mainProgressIndicator()->isVisible());
        EXPECT_EQ(select->mainProgressIndicator()->state(), 1u);
        EXPECT_FALSE(select->canContinue());
        EXPECT_FALSE(f.nav.defaultContinueButton()->isEnabled());
        writeScreenshot(f.nav.window(), QStringLiteral("select-printer-deciding"));
        probe->pending(false);
    });
    poll.start(20);
    f.nav.defaultContinueButton()->click();
    ASSERT_TRUE(waitFor([&] { return seen && !select->isDeciding(); }, LongWaitLimitMs))
        << "the decision did not wait for the device";
    EXPECT_FALSE(select->isDeciding());
    EXPECT_FALSE(select->mainProgressIndicator()->isVisible());
    EXPECT_TRUE(select->canContinue());
}

// The decision's web-setup manager comes from the context's cache: it becomes the session's and
// the screen keeps it. Without a web-setup screen to go on with, the manager is shut down
// and the screen stays; with one, the screen is pushed, and when the selection shows again
// (Back), the session's manager is shut down.
TEST(SelectPrinterContinue, WebSetupManagerIsKeptMadeCurrentAndShutDownWhenTheSelectionShowsAgain) {
    for (const bool webSetupScreen : {false, true}) {
        SCOPED_TRACE(webSetupScreen);
        ScreenFixture f;
        auto cache = giveCache(f);
        if (webSetupScreen)
            f.makeWebSetupFirstScreen = [](const TVKScreenContext &) {
                return TVKNavigationChildController::make<RecordingScreen>("web setup");
            };
        auto device = SettablePrinter::make();
        device->name = QStringLiteral("Office Laser");
        device->airPrint = true; // a network device that answers: the web-setup step
        auto select = selectionOf(f, device, std::make_shared<AnsweringProbe>(), false);
        f.nav.defaultContinueButton()->click();
        ASSERT_TRUE(waitFor([&] { return !select->isDeciding(); }, LongWaitLimitMs));
        ASSERT_EQ(cache->startedFor.size(), 1);
        EXPECT_EQ(cache->startedFor.first(), device);
        ASSERT_EQ(cache->made.size(), 1);
        const auto manager = cache->made.first();
        if (!webSetupScreen) {
            ASSERT_TRUE(waitFor([&] { return select->unavailableStepAlert() != nullptr; }));
            EXPECT_EQ(f.nav.topController(), select);
            EXPECT_EQ(cache->shutDown, QList<std::shared_ptr<TVKNimboSetupManager>>{manager});
            EXPECT_EQ(f.session.setupManager(), nullptr);
            EXPECT_EQ(select->model().setupManager(), nullptr);
            continue;
        }
        f.settle();
        EXPECT_NE(dynamic_cast<RecordingScreen *>(f.nav.topController().get()), nullptr);
        EXPECT_EQ(f.session.setupManager(), manager);
        EXPECT_EQ(select->model().setupManager(), manager);
        EXPECT_TRUE(cache->shutDown.isEmpty());
        // Back: the selection the factory makes again shuts the session's manager down.
        f.nav.popChildControllerAimated(false);
        f.settle();
        EXPECT_NE(dynamic_cast<TVKSelectPrinterViewControllerPlus *>(f.nav.topController().get()), nullptr);
        EXPECT_EQ(cache->shutDown, QList<std::shared_ptr<TVKNimboSetupManager>>{manager});
        EXPECT_EQ(f.session.setupManager(), nullptr);
    }
}

// Back from the screen the user went on to: the selection the factory makes again chooses the
// tile of the device the user came from (not the first tile, not none), and Continue is on.
TEST(SelectPrinterContinue, BackToTheSelectionChoosesTheDeviceTheUserCameFrom) {
    ScreenFixture f;
    auto cache = giveCache(f);
    f.makeWebSetupFirstScreen = [](const TVKScreenContext &) {
        return TVKNavigationChildController::make<RecordingScreen>("web setup");
    };
    QList<std::shared_ptr<SettablePrinter>> devices;
    for (const char *name : {"Alpha Laser", "Beta Inkjet"}) {
        devices << SettablePrinter::make();
        devices.last()->name = QString::fromLatin1(name);
        devices.last()->ident = devices.last()->name; // two devices, each its own
        devices.last()->airPrint = true; // a network device that answers: the web-setup step
    }
    auto select = selectionOf(f, devices.first(), std::make_shared<AnsweringProbe>(), false);
    emit select->model().deviceFound(devices.at(1));
    ASSERT_TRUE(waitFor([&] { return select->shownDevices().size() == 2; }));
    const auto shown = select->shownDevices();
    select->collectionViewController()->setSelectionIndex(quint64(shown.indexOf(devices.at(1))));
    ASSERT_EQ(select->selectedDevice(), devices.at(1));
    f.nav.defaultContinueButton()->click();
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<RecordingScreen *>(f.nav.topController().get()) != nullptr; },
                        LongWaitLimitMs));
    f.settle();

    f.nav.popChildControllerAimated(false);
    f.settle();
    auto again = std::dynamic_pointer_cast<TVKSelectPrinterViewControllerPlus>(f.nav.topController());
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, select) << "a fresh selection, made by the factory";
    for (const auto &device : devices)
        emit again->model().deviceFound(device);
    ASSERT_TRUE(waitFor([&] { return again->shownDevices().size() == 2; }));
    EXPECT_TRUE(waitFor([&] { return again->selectedDevice() == devices.at(1); }))
        << "chosen: " << (again->selectedDevice() ? again->selectedDevice()->humanReadableName().toStdString()
                                                  : std::string("nothing"));
    EXPECT_TRUE(again->canContinue());
    EXPECT_TRUE(waitFor([&] { return f.nav.defaultContinueButton()->isEnabled(); }))
        << "Continue stayed off; the screen " << (again->canContinue() ? "can" : "cannot") << " continue"
        << (again->isDeciding() ? ", deciding" : "");
}

// A shared queue that only scans leads to the scan test, with the finish screen (setup complete)
// as its next screen.
TEST(SelectPrinterContinue, ScanTestLeadsToTheFinishScreenWithTheSetupComplete) {
    ScreenFixture f;
    auto device = SettablePrinter::make();
    device->prints = false;
    device->scans = true;
    auto select = selectionOf(f, device, std::make_shared<HeldProbe>());
    TVKDeviceFlowDecision::Outcome outcome;
    outcome.destination = TVKFlowDestination::ScanTest;
    const auto next = select->screenForOutcome(outcome, device);
    auto *scanTest = dynamic_cast<TVKScanTestPageController *>(next.get());
    ASSERT_NE(scanTest, nullptr);
    EXPECT_EQ(scanTest->device(), device);
    auto *finish = dynamic_cast<TVKFinishConfigurationViewController *>(scanTest->nextController().get());
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->model().printer(), device);
    EXPECT_TRUE(finish->model().isSetupComplete());
    EXPECT_FALSE(finish->model().isSoftwareInstalled());
    EXPECT_FALSE(finish->model().shouldLaunchUtility());
    // A shared queue that prints gets the connect screen, again followed by the finish screen.
    outcome.destination = TVKFlowDestination::ConnectScreen;
    const auto connectScreen = select->screenForOutcome(outcome, device);
    auto *connect = dynamic_cast<TVKConnectToDeviceController *>(connectScreen.get());
    ASSERT_NE(connect, nullptr);
    EXPECT_NE(dynamic_cast<TVKFinishConfigurationViewController *>(connect->nextController().get()), nullptr);
}

// A device in Wi-Fi setup mode goes on to the Wi-Fi configuration screen and a USB device to the
// wireless-setup proposal, each for the chosen device.
TEST(SelectPrinterContinue, WiFiDestinationsLeadToTheirScreens) {
    ScreenFixture f;
    auto device = SettablePrinter::make();
    auto select = selectionOf(f, device, std::make_shared<HeldProbe>());
    TVKDeviceFlowDecision::Outcome outcome;
    outcome.destination = TVKFlowDestination::WiFiConfiguration;
    EXPECT_NE(dynamic_cast<TVKPrinterConfigurationViewControllerPlus *>(select->screenForOutcome(outcome, device).get()),
              nullptr);
    outcome.destination = TVKFlowDestination::WirelessSetupProposal;
    EXPECT_NE(dynamic_cast<TVKWirelessSetupProposalViewController *>(select->screenForOutcome(outcome, device).get()),
              nullptr);
}

// Continue on the enable-Bonjour screen starts a web setup for the chosen device: the manager is
// the session's and the web-setup screen is pushed; a cache that refuses, or no web-setup
// screen, leaves the screen where it is (and no manager in the session).
TEST(EnableBonjourScreen, ContinueStartsAWebSetupForTheChosenDevice) {
    struct Row {
        const char *what;
        bool refuse;
        bool webSetupScreen;
    };
    for (const Row &row : {Row{"started and pushed", false, true}, Row{"refused", true, true},
                           Row{"no web-setup screen", false, false}}) {
        SCOPED_TRACE(row.what);
        ScreenFixture f;
        auto cache = giveCache(f);
        cache->refuse = row.refuse;
        if (row.webSetupScreen)
            f.makeWebSetupFirstScreen = [](const TVKScreenContext &) {
                return TVKNavigationChildController::make<RecordingScreen>("web setup");
            };
        auto selected = SettablePrinter::make();
        selected->place = TVKPrinterLocationTypeWSDiscovery;
        auto screen = TVKNavigationChildController::make<TVKEnableBonjourViewController>(
            f.context, QList<std::shared_ptr<ITVKPrinter>>{selected}, selected);
        f.nav.pushChildController(screen, false);
        f.settle();
        auto bonjour = SettablePrinter::make();
        screen->model().setFoundBonjourDevice(bonjour);
        ASSERT_TRUE(f.nav.defaultContinueButton()->isEnabled());
        f.nav.defaultContinueButton()->click();
        f.settle();
        ASSERT_EQ(cache->startedFor.size(), 1);
        EXPECT_EQ(cache->startedFor.first(), bonjour); // row 0: the Bonjour device
        if (row.refuse || !row.webSetupScreen) {
            EXPECT_EQ(f.nav.topController(), screen);
            EXPECT_EQ(f.session.setupManager(), nullptr);
            EXPECT_EQ(screen->model().setupManager(), nullptr);
            EXPECT_EQ(cache->shutDown, cache->made);
            continue;
        }
        EXPECT_NE(dynamic_cast<RecordingScreen *>(f.nav.topController().get()), nullptr);
        ASSERT_EQ(cache->made.size(), 1);
        EXPECT_EQ(f.session.setupManager(), cache->made.first());
        EXPECT_EQ(screen->model().setupManager(), cache->made.first());
        EXPECT_TRUE(cache->shutDown.isEmpty());
    }
}
