// Road 1 by keyboard alone: the network printer from the welcome screen to the finish screen,
// with no pointer event. Every control is reached with Tab and pressed with Space; each screen's
// enabled Continue (the welcome screen's Set Up, the finish screen's Done) is pressed with Return,
// on two screens with its mnemonic (Alt and its underlined letter); the device tile is chosen
// with the arrow keys. Every key goes where the window system sends it: to the control that has
// the focus in the active window (RoadWalker::pressKey). On every screen the focus is on one of
// its controls, with the ring around it, before any key is pressed there.
// A control that Tab never reaches, a Continue that Return or its mnemonic does not press, or a
// focus left on Back or on nothing, fails the walk at that screen. The peers are road 1's
// (tests/road/road-net); screenshots in test-output/screenshots/road-4/.
#include "app/shell/TVKAppDelegatePlus.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "tests/road/LaunchedPravon.h"
#include "tests/road/RoadFolders.h"
#include "tests/road/RoadWalker.h"
#include "tests/support/TestPaths.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// The walk's own folders (keyboard-road/), with the scanner library's configuration of the eSCL
// peer.
struct KeyboardRoadFolders : RoadFolders {
    KeyboardRoadFolders() : RoadFolders(QStringLiteral("keyboard-road")) {
        if (const QString peers = peersDir(); !peers.isEmpty())
            qputenv("SANE_CONFIG_DIR", (peers + QStringLiteral("/escl-sim/sane")).toLocal8Bit());
    }
} folders;

QString roadPrinterName() {
    return qEnvironmentVariable("IPPEVE_ROAD_NAME", QStringLiteral("QZ Road Printer"));
}

// The focus on a control of the screen, shown (see RoadWalker::focusProblem), and still there once
// the toolbar of the screen before has faded out.
#define EXPECT_FOCUS_SHOWN(walker, where)                                                                    \
    do {                                                                                                     \
        QString problem_;                                                                                    \
        EXPECT_TRUE(waitFor(                                                                                 \
            [&] {                                                                                            \
                RoadWalker::keyboardToWindowLeft((walker).window());                                         \
                if (!(problem_ = (walker).focusProblem()).isEmpty())                                         \
                    return false;                                                                            \
                QTest::qWait(TVKNavigationController::ToolbarFadeMs * 2);                                    \
                return (problem_ = (walker).focusProblem()).isEmpty();                                       \
            },                                                                                               \
            LongWaitLimitMs))                                                                                \
            << where << ": " << problem_.toStdString();                                                      \
    } while (false)

#define KEY_WALK_TO(walker, view, what)                                                                      \
    do {                                                                                                     \
        const auto outcome_ = (walker).walkTo(QStringLiteral(view), LongWaitLimitMs * 2);                    \
        ASSERT_EQ(outcome_.arrival, RoadWalker::Arrival::Arrived)                                            \
            << "waiting for " what " (" view "): " << outcome_.detail.toStdString();                         \
    } while (false)

// The welcome screen: the consents sheet through its link, both consents ticked with Space, OK
// with Return; the agreements ticked; Set Up with Return.
void welcomeByKeyboard(RoadWalker &walk, TVKSetupSession &session) {
    KEY_WALK_TO(walk, "SmartSetupViewPlus", "the welcome screen");
    walk.shot(QStringLiteral("welcome"));
    auto *consentsLink = walk.waitForWidget<QAbstractButton>(QStringLiteral("userSettingsLinkButton"));
    ASSERT_TRUE(RoadWalker::pressByKeyboard(consentsLink)) << "the consents link is not reached by Tab";
    auto *usage = walk.waitForWidget<QAbstractButton>(QStringLiteral("usageButton"));
    auto *appUsage = walk.waitForWidget<QAbstractButton>(QStringLiteral("GAButton"));
    ASSERT_TRUE(usage && appUsage) << "the consents sheet did not open";
    for (QAbstractButton *consent : {usage, appUsage}) {
        if (!consent->isChecked()) {
            ASSERT_TRUE(RoadWalker::pressByKeyboard(consent)) << consent->objectName().toStdString();
        }
    }
    walk.shot(QStringLiteral("welcome-consents"), usage->window());
    RoadWalker::pressReturn(usage->window());
    ASSERT_TRUE(waitFor([&] { return !usage->isVisible(); })) << "Return did not close the consents sheet";
    EXPECT_TRUE(session.isDeviceUsageTrackingEnabled());
    EXPECT_TRUE(session.isAppUsageTrackingEnabled());
    auto *agreements = walk.find<QAbstractButton>(QStringLiteral("agreementsAcceptedButton"));
    ASSERT_NE(agreements, nullptr);
    // Back in the main window, the keyboard is where it was before the sheet: Tab goes on from
    // there to the agreements, Space ticks them.
    ASSERT_TRUE(RoadWalker::pressByKeyboard(agreements)) << "the agreements are not reached by Tab";
    ASSERT_TRUE(waitFor([&] { return session.isLicenseAccepted(); })) << "Space did not tick the agreements";
    auto *setUp = walk.find<QAbstractButton>(QStringLiteral("setUpNewPrinterButton"));
    ASSERT_TRUE(setUp && waitFor([&] { return setUp->isEnabled(); }));
    EXPECT_FOCUS_SHOWN(walk, "the welcome screen");
    walk.shot(QStringLiteral("welcome-accepted"));
    RoadWalker::pressReturn(walk.window());
}

// The connect screen: Add Device, the credentials sheet (password typed, Return), the driver
// kept, the test page, the scan tab (its tab bar's arrow) and Scan, each reached by Tab.
void connectByKeyboard(RoadWalker &walk) {
    auto *screen = dynamic_cast<TVKConnectToDeviceController *>(walk.nav().topController().get());
    ASSERT_NE(screen, nullptr);
    EXPECT_FOCUS_SHOWN(walk, "the connect screen");
    walk.shot(QStringLiteral("connect"));
    TVKDeviceTestPageStepController *step2 = screen->testPageController();
    QStringList done;
    QString unreachable;
    const auto press = [&](const QString &what, const QString &name) {
        if (done.contains(what))
            return;
        auto *button = walk.find<QPushButton>(name);
        if (!button || !button->isEnabled())
            return;
        if (RoadWalker::pressByKeyboard(button))
            done << what;
        else
            unreachable = name;
    };
    const bool finished = waitFor(
        [&] {
            if (!unreachable.isEmpty())
                return true;
            if (QWidget *sheet = walk.findWindow(QStringLiteral("UserCredentialsSheet"));
                sheet && !done.contains(QStringLiteral("credentials"))) {
                auto *password = sheet->findChild<QLineEdit *>(QStringLiteral("passwordTextField"));
                if (password && RoadWalker::tabTo(password)) {
                    QTest::keyClicks(password, QStringLiteral("keyboard-road-password"));
                    RoadWalker::pressReturn(sheet);
                    done << QStringLiteral("credentials");
                }
                return false;
            }
            press(QStringLiteral("add-device"), QStringLiteral("addDeviceButton"));
            press(QStringLiteral("keep-driver"), QStringLiteral("useCurrentDriverButton"));
            if (!screen->canContinue() || !step2->isContentVisible())
                return false;
            press(QStringLiteral("test-page"), QStringLiteral("printTestPageButton"));
            if (!done.contains(QStringLiteral("test-page")) || !step2->printTestPageButton()->isEnabled())
                return false;
            QTabBar *tabs = step2->selectTabControl();
            if (!tabs->isVisible() || tabs->count() < 2)
                return step2->progressState() == 2;
            if (!done.contains(QStringLiteral("scan-tab"))) {
                if (!RoadWalker::tabTo(tabs)) {
                    unreachable = QStringLiteral("the test tabs");
                    return true;
                }
                RoadWalker::pressKey(tabs->window(), Qt::Key_Right);
                if (tabs->currentIndex() == 1)
                    done << QStringLiteral("scan-tab");
                return false;
            }
            press(QStringLiteral("scan"), QStringLiteral("scanTestPageButton"));
            return done.contains(QStringLiteral("scan")) && !step2->scanImage().isNull() &&
                   step2->progressState() == 2;
        },
        LongWaitLimitMs * 4);
    EXPECT_FOCUS_SHOWN(walk, "the connect screen, its steps done");
    walk.shot(QStringLiteral("connect-done"));
    ASSERT_TRUE(unreachable.isEmpty()) << unreachable.toStdString() << " is not reached by Tab";
    ASSERT_TRUE(finished) << "the connect screen did not finish; done: "
                          << done.join(QStringLiteral(", ")).toStdString();
}

} // namespace

TEST(Road, NetworkPrinterByKeyboardAlone) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    LaunchedPravon pravon;
    ASSERT_TRUE(pravon.shown()) << "the window did not show (the program's signature?)";
    TVKSetupSession &session = pravon.delegate->setupSession();
    RoadWalker walk(*pravon.delegate, 4);
    pravon.delegate->mainWindow()->resize(900, 640);
    pravon.delegate->mainWindow()->activateWindow();

    welcomeByKeyboard(walk, session);
    if (HasFatalFailure())
        return;

    KEY_WALK_TO(walk, "PreparePrinterViewPlus", "the prepare-printer screen");
    EXPECT_FOCUS_SHOWN(walk, "the prepare-printer screen");
    walk.shot(QStringLiteral("prepare-printer"));
    ASSERT_TRUE(walk.continueByMnemonic()) << "Continue has no mnemonic";

    // The road printer's tile, chosen with the arrows in the tile row; Return goes on.
    KEY_WALK_TO(walk, "SelectPrinterViewPlus", "the device selection");
    auto *row = walk.waitForWidget<TVKCollectionView>(QStringLiteral("collectionView"));
    ASSERT_NE(row, nullptr);
    EXPECT_FOCUS_SHOWN(walk, "the device selection");
    ASSERT_TRUE(waitFor([&] { return walk.deviceTiles().join(QLatin1Char('|')).contains(roadPrinterName()); },
                        LongWaitLimitMs * 2))
        << "no tile of the road printer; tiles: "
        << walk.deviceTiles().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(RoadWalker::tabTo(row)) << "the tile row is not reached by Tab";
    const auto selectedTile = [&]() -> QString {
        const QList<quint64> selected = row->selectionIndexes();
        TVKCollectionViewItem *tile = selected.isEmpty() ? nullptr : row->itemAtIndex(selected.first());
        return tile && tile->view() ? tile->view()->accessibleName() : QString();
    };
    RoadWalker::pressKey(walk.window(), Qt::Key_Left); // from the first tile on
    for (quint64 i = 0; i < row->count() + 1 && !selectedTile().contains(roadPrinterName()); ++i)
        RoadWalker::pressKey(walk.window(), Qt::Key_Right);
    ASSERT_TRUE(selectedTile().contains(roadPrinterName()))
        << "the arrows did not reach the road printer's tile";
    ASSERT_TRUE(waitFor([&] { return session.selectedDevice() != nullptr; })) << "the tile chose no device";
    walk.shot(QStringLiteral("select-printer"));
    ASSERT_TRUE(walk.continueByKeyboard());

    KEY_WALK_TO(walk, "SoftwareManagementViewPlus", "the software screen");
    ASSERT_TRUE(walk.continueEnabled(LongWaitLimitMs * 2)) << "Install stayed disabled";
    EXPECT_FOCUS_SHOWN(walk, "the software screen");
    walk.shot(QStringLiteral("software"));
    ASSERT_TRUE(walk.continueByMnemonic()) << "Install has no mnemonic";

    KEY_WALK_TO(walk, "TVKDownloadAndInstallSoftwareViewController", "the download-and-install screen");
    ASSERT_TRUE(walk.continueEnabled(LongWaitLimitMs * 3)) << "the installation did not end";
    EXPECT_FOCUS_SHOWN(walk, "the download-and-install screen");
    walk.shot(QStringLiteral("download-and-install-done"));
    ASSERT_TRUE(walk.continueByKeyboard());

    KEY_WALK_TO(walk, "ConnectToDeviceController", "the connect screen");
    connectByKeyboard(walk);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(walk.continueByKeyboard());

    // The reminder's time list, reached by Tab, opened with Space, a day chosen with Down and
    // Return; then Return goes on.
    KEY_WALK_TO(walk, "RemindersView", "the reminders screen");
    auto *when =
        walk.waitForWidget<TVKQZStylePopUpButton>(QStringLiteral("reminderTimePopup"), LongWaitLimitMs * 2);
    ASSERT_NE(when, nullptr) << "the reminders screen shows no reminder";
    ASSERT_TRUE(waitFor([&] { return when->isEnabled(); }, LongWaitLimitMs * 2));
    ASSERT_TRUE(RoadWalker::tabTo(when)) << "the reminder's time list is not reached by Tab";
    const int downs = RoadWalker::downsToListItem(when, QStringLiteral("1 day"));
    ASSERT_GT(downs, 0) << "the reminder's time list has no \"1 day\"";
    RoadWalker::pressKey(walk.window(), Qt::Key_Space);
    for (int i = 0; i < downs; ++i)
        RoadWalker::pressKey(walk.window(), Qt::Key_Down);
    RoadWalker::pressKey(walk.window(), Qt::Key_Return);
    waitFor([&] { return when->currentText() == QLatin1String("1 day"); }, LongWaitLimitMs);
    EXPECT_EQ(when->currentText().toStdString(), "1 day");
    EXPECT_FOCUS_SHOWN(walk, "the reminders screen");
    EXPECT_TRUE(when->hasFocus()) << "the time list lost the focus to its choice";
    walk.shot(QStringLiteral("reminders"));
    ASSERT_TRUE(walk.continueByKeyboard(LongWaitLimitMs * 2));

    // The finish screen: Return presses Done, which ends Pravon.
    KEY_WALK_TO(walk, "FinishConfigurationView", "the finish screen");
    auto *done = walk.waitForWidget<QPushButton>(QStringLiteral("doneToolbarDoneButton"));
    ASSERT_TRUE(done && waitFor([&] { return done->isEnabled(); })) << "the finish screen shows no Done";
    EXPECT_FOCUS_SHOWN(walk, "the finish screen");
    walk.shot(QStringLiteral("finish"));
    RoadWalker::pressReturn(walk.window());
    EXPECT_TRUE(waitFor([&] { return pravon.quits > 0; }, LongWaitLimitMs))
        << "Return on the finish screen did not end";
}
