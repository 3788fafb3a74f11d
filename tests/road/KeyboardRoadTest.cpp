// Roads 1 and 2 by keyboard alone: the network printer, and the device in Wi-Fi setup mode, from
// the welcome screen to the finish screen, with no pointer event. Every control is reached with
// Tab and pressed with Space; each screen's enabled Continue (the finish screen's Done) is pressed
// with Return, on some screens with its mnemonic (Alt and its underlined letter); the device tile
// is chosen with the arrow keys. Every key goes where the window system sends it: to the control
// that has the focus in the active window (RoadWalker::pressKey). On every screen the focus is on
// one of its controls, with the ring around it, before any key is pressed there; after every key
// the window still has the keyboard, and the focus is not on Back or on nothing while the screen
// stays (RoadWalker's key problems).
// Where README.md gives keys for road 1, the walk presses those very keys, from one table
// (ReadmeKeys) that a case here checks against the README's lines; road 1 takes no more Tabs than
// README.md says (RoadOneMostTabs): a focus not handed on to the control a step needs costs Tabs.
// A control that Tab never reaches, a Continue that Return or its mnemonic does not press, a
// window that loses the keyboard, or a focus left on Back or on nothing, fails the walk at that
// screen. The peers are road 1's and road 2's (tests/road/road-net); screenshots in
// test-output/screenshots/road-4/ (road 1) and road-5/ (road 2).
#include "app/shell/TVKAppDelegatePlus.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "tests/road/LaunchedPravon.h"
#include "tests/road/RoadFolders.h"
#include "tests/road/RoadWalker.h"
#include "tests/road/SetupModeRoad.h"
#include "tests/support/TestPaths.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// The walk's own folders (keyboard-road/<case>/), with the scanner library's configuration of
// the eSCL peer.
struct KeyboardRoadFolders : RoadFolders {
    KeyboardRoadFolders() : RoadFolders(QStringLiteral("keyboard-road")) {
        if (const QString peers = peersDir(); !peers.isEmpty())
            qputenv("SANE_CONFIG_DIR", (peers + QStringLiteral("/escl-sim/sane")).toLocal8Bit());
    }
} folders;

QString roadPrinterName() {
    return qEnvironmentVariable("IPPEVE_ROAD_NAME", QStringLiteral("QZ Road Printer"));
}

// The keys README.md gives for walking road 1 by hand, in its order, each as its "(keys: ...)"
// text says them: the walk presses exactly these at those steps.
struct ReadmeKeys {
    const char *what;
    const char *keys;
};
constexpr ReadmeKeys RoadOneReadmeKeys[] = {
    {"the welcome screen's agreements ticked", "Alt+I"},
    {"the welcome screen's Continue", "Alt+C"},
    {"\"1 day\" chosen in the reminder's time list, on it when the screen shows", "Space, Down, Down, Down, Down, Return"},
};
enum ReadmeKeysStep { AgreementsKeys, WelcomeContinueKeys, OneDayKeys };
// The Tabs road 1 takes by keyboard at the most, as README.md says.
constexpr qsizetype RoadOneMostTabs = 10;

// The keys of a "(keys: ...)" text, one key (with its modifiers) each.
QList<QKeyCombination> keysOf(const QString &text) {
    QList<QKeyCombination> keys;
    for (const QString &key : text.split(QStringLiteral(", ")))
        if (const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::PortableText); sequence.count() == 1)
            keys << sequence[0];
    return keys;
}

// Presses the README's keys of a step, each where the focus is in the main window; the events each
// key posts (a list that opens) are taken before the next key.
void pressReadmeKeys(RoadWalker &walk, ReadmeKeysStep step) {
    for (const QKeyCombination key : keysOf(QString::fromUtf8(RoadOneReadmeKeys[step].keys))) {
        RoadWalker::pressKey(walk.window(), key.key(), key.keyboardModifiers());
        QCoreApplication::processEvents();
    }
}

// What the keyboard helpers found stuck since the last look (see RoadWalker::keyboardToWindowLeft).
#define EXPECT_NO_KEY_PROBLEMS(walker, where)                                                                \
    do {                                                                                                     \
        const QStringList problems_ = (walker).takeKeyProblems();                                            \
        EXPECT_TRUE(problems_.isEmpty()) << where << ": " << problems_.join(QStringLiteral("; ")).toStdString(); \
    } while (false)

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
        EXPECT_NO_KEY_PROBLEMS(walker, "on the way to " what);                                               \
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
    // Back in the main window: the agreements ticked and Continue pressed with the README's keys.
    pressReadmeKeys(walk, AgreementsKeys);
    ASSERT_TRUE(waitFor([&] { return session.isLicenseAccepted(); }))
        << RoadOneReadmeKeys[AgreementsKeys].keys << " did not tick the agreements";
    auto *setUp = walk.find<QAbstractButton>(QStringLiteral("setUpNewPrinterButton"));
    ASSERT_TRUE(setUp && waitFor([&] { return setUp->isEnabled(); }));
    EXPECT_FOCUS_SHOWN(walk, "the welcome screen");
    walk.shot(QStringLiteral("welcome-accepted"));
    pressReadmeKeys(walk, WelcomeContinueKeys);
}

// The connect screen: Add Device, the credentials sheet (an account name typed where none is
// offered, the password typed, Return), the driver
// kept with Space where the focus is after the sheet (the driver choice's default button), the
// test page, the scan tab (its tab bar's arrow) and Scan, each reached by Tab.
void connectByKeyboard(RoadWalker &walk) {
    auto *screen = dynamic_cast<TVKConnectToDeviceController *>(walk.nav().topController().get());
    ASSERT_NE(screen, nullptr);
    EXPECT_FOCUS_SHOWN(walk, "the connect screen");
    walk.shot(QStringLiteral("connect"));
    TVKDeviceTestPageStepController *step2 = screen->testPageController();
    QStringList done;
    QString unreachable;
    QString focusAfterSheet;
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
                auto *login = sheet->findChild<QLineEdit *>(QStringLiteral("loginTextField"));
                auto *password = sheet->findChild<QLineEdit *>(QStringLiteral("passwordTextField"));
                // An account name where none is offered (the sheet goes on only with one).
                if (login && login->text().trimmed().isEmpty() && RoadWalker::tabTo(login))
                    QTest::keyClicks(login, QStringLiteral("keyboard-road-administrator"));
                if (password && RoadWalker::tabTo(password)) {
                    QTest::keyClicks(password, QStringLiteral("keyboard-road-password"));
                    RoadWalker::pressReturn(sheet);
                    done << QStringLiteral("credentials");
                }
                return false;
            }
            press(QStringLiteral("add-device"), QStringLiteral("addDeviceButton"));
            // After the credentials sheet the driver choice comes with the keyboard on its default
            // button, Use the Current Driver, the ring around it: Space keeps the driver, no Tab.
            if (auto *keep = walk.find<QPushButton>(QStringLiteral("useCurrentDriverButton"));
                keep && keep->isEnabled() && done.contains(QStringLiteral("credentials")) &&
                !done.contains(QStringLiteral("keep-driver"))) {
                if (!waitFor(
                        [&] {
                            RoadWalker::keyboardToWindowLeft(walk.window());
                            return keep->hasFocus() && walk.focusProblem().isEmpty();
                        },
                        LongWaitLimitMs))
                    focusAfterSheet = walk.focusProblem().isEmpty()
                                          ? QStringLiteral("the focus is on %1").arg(RoadWalker::describe(
                                                QApplication::focusWidget() ? QApplication::focusWidget() : walk.window()))
                                          : walk.focusProblem();
                walk.shot(QStringLiteral("connect-driver-choice"));
                if (keep->hasFocus()) {
                    RoadWalker::pressKey(walk.window(), Qt::Key_Space);
                    done << QStringLiteral("keep-driver");
                }
            }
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
    EXPECT_TRUE(focusAfterSheet.isEmpty())
        << "the driver choice after the credentials sheet: not on Use the Current Driver, "
        << focusAfterSheet.toStdString();
    EXPECT_TRUE(done.contains(QStringLiteral("credentials"))) << "no credentials sheet came";
    EXPECT_FOCUS_SHOWN(walk, "the connect screen, its steps done");
    walk.shot(QStringLiteral("connect-done"));
    ASSERT_TRUE(unreachable.isEmpty()) << unreachable.toStdString() << " is not reached by Tab";
    ASSERT_TRUE(finished) << "the connect screen did not finish; done: "
                          << done.join(QStringLiteral(", ")).toStdString();
}

// The prepare-printer screen, then the device selection: the tile whose name holds `tile`,
// chosen with the arrows in the tile row, and Return goes on.
void prepareAndSelectByKeyboard(RoadWalker &walk, TVKSetupSession &session, const QString &tile) {
    KEY_WALK_TO(walk, "PreparePrinterViewPlus", "the prepare-printer screen");
    EXPECT_FOCUS_SHOWN(walk, "the prepare-printer screen");
    walk.shot(QStringLiteral("prepare-printer"));
    ASSERT_TRUE(walk.continueByMnemonic()) << "Continue has no mnemonic";

    KEY_WALK_TO(walk, "SelectPrinterViewPlus", "the device selection");
    auto *row = walk.waitForWidget<TVKCollectionView>(QStringLiteral("collectionView"));
    ASSERT_NE(row, nullptr);
    EXPECT_FOCUS_SHOWN(walk, "the device selection");
    ASSERT_TRUE(waitFor([&] { return walk.deviceTiles().join(QLatin1Char('|')).contains(tile); },
                        LongWaitLimitMs * 2))
        << "no tile of " << tile.toStdString() << "; tiles: "
        << walk.deviceTiles().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(RoadWalker::tabTo(row)) << "the tile row is not reached by Tab";
    const auto selectedTile = [&]() -> QString {
        const QList<quint64> selected = row->selectionIndexes();
        TVKCollectionViewItem *item = selected.isEmpty() ? nullptr : row->itemAtIndex(selected.first());
        return item && item->view() ? item->view()->accessibleName() : QString();
    };
    RoadWalker::pressKey(walk.window(), Qt::Key_Left); // from the first tile on
    for (quint64 i = 0; i < row->count() + 1 && !selectedTile().contains(tile); ++i)
        RoadWalker::pressKey(walk.window(), Qt::Key_Right);
    ASSERT_TRUE(selectedTile().contains(tile)) << "the arrows did not reach the tile of " << tile.toStdString();
    ASSERT_TRUE(waitFor([&] { return session.selectedDevice() != nullptr; })) << "the tile chose no device";
    // The tile the arrows chose is the choice Continue goes on with: Continue is enabled for it.
    ASSERT_TRUE(walk.continueEnabled()) << "Continue stayed disabled with the tile chosen by the arrows";
    walk.shot(QStringLiteral("select-printer"));
    ASSERT_TRUE(walk.continueByKeyboard());
}

// From the software screen to the end: Install, the installation, the connect screen's steps,
// the reminder's day chosen with the README's keys, the finish screen's Done, which ends Pravon.
void softwareToFinishByKeyboard(RoadWalker &walk, LaunchedPravon &pravon) {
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
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(walk.continueByKeyboard());

    // The reminders screen: once its row shows, the keyboard is on the row's time list (its
    // page's web view coming in leaves the window the keyboard), and the README's keys open the
    // list, move to "1 day" and take it; then Return goes on.
    KEY_WALK_TO(walk, "RemindersView", "the reminders screen");
    auto *when =
        walk.waitForWidget<TVKQZStylePopUpButton>(QStringLiteral("reminderTimePopup"), LongWaitLimitMs * 2);
    ASSERT_NE(when, nullptr) << "the reminders screen shows no reminder";
    ASSERT_TRUE(waitFor([&] { return when->isEnabled(); }, LongWaitLimitMs * 2));
    EXPECT_FOCUS_SHOWN(walk, "the reminders screen, its row shown");
    ASSERT_TRUE(when->hasFocus()) << "the keyboard is not on the reminder's time list";
    // The list opens with no row highlighted: the README's Downs are those that reach "1 day".
    const QString keys = QString::fromUtf8(RoadOneReadmeKeys[OneDayKeys].keys);
    EXPECT_EQ(keys.count(QStringLiteral("Down")), RoadWalker::downsToListItem(when, QStringLiteral("1 day")));
    pressReadmeKeys(walk, OneDayKeys);
    waitFor([&] { return when->currentText() == QLatin1String("1 day"); }, LongWaitLimitMs);
    EXPECT_EQ(when->currentText().toStdString(), "1 day") << keys.toStdString() << " chose another";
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
    EXPECT_NO_KEY_PROBLEMS(walk, "at the end");
}

// The Wi-Fi configuration by keyboard: the network list reached by Tab, opened with Space, the
// home network chosen with Down and Return; Join by Tab and Space; the pass phrase typed in its
// sheet and Return; Continue once the device has joined.
void wifiConfigurationByKeyboard(RoadWalker &walk, const SetupModeRoadWorld &world) {
    KEY_WALK_TO(walk, "PrinterConfigurationViewPlus", "the Wi-Fi configuration screen");
    auto *networks = walk.waitForWidget<QPushButton>(QStringLiteral("WiFiNetworksButton"));
    ASSERT_NE(networks, nullptr);
    EXPECT_FOCUS_SHOWN(walk, "the Wi-Fi configuration screen");
    walk.shot(QStringLiteral("wifi-configuration"));
    auto *configuration =
        dynamic_cast<TVKPrinterConfigurationViewControllerPlus *>(walk.nav().topController().get());
    ASSERT_NE(configuration, nullptr);
    for (int downs = 1; downs <= 6 && networks->text() != world.home; ++downs) {
        ASSERT_TRUE(waitFor([&] { return networks->isEnabled(); }, LongWaitLimitMs));
        ASSERT_TRUE(RoadWalker::tabTo(networks)) << "the network list is not reached by Tab";
        RoadWalker::pressKey(walk.window(), Qt::Key_Space);
        ASSERT_TRUE(waitFor(
            [&] {
                return configuration->selectNetworkPopover() &&
                       configuration->selectNetworkPopover()->isShown();
            },
            LongWaitLimitMs))
            << "Space did not open the list of networks";
        for (int i = 0; i < downs; ++i)
            RoadWalker::pressKey(walk.window(), Qt::Key_Down);
        RoadWalker::pressKey(walk.window(), Qt::Key_Return);
        ASSERT_TRUE(
            waitFor([&] { return configuration->selectNetworkPopover() == nullptr; }, LongWaitLimitMs))
            << "Return did not close the list of networks";
        const TVKWirelessNetworkPtr taken = configuration->model().selectedNetwork();
        if (taken && taken->networkName() == world.home)
            waitFor([&] { return networks->text() == world.home; }, LongWaitLimitMs);
    }
    ASSERT_EQ(networks->text(), world.home) << "the home network was not chosen by the keys";
    ASSERT_TRUE(RoadWalker::pressByKeyboard(walk.find<QPushButton>(QStringLiteral("joinButton"))))
        << "Join is not reached by Tab";
    QLineEdit *passPhrase = walk.waitForInWindow<QLineEdit>(QStringLiteral("WiFiNetworkPasswordWindow"));
    ASSERT_TRUE(passPhrase) << "the pass phrase sheet did not open";
    ASSERT_TRUE(RoadWalker::tabTo(passPhrase)) << "the pass phrase field is not reached by Tab";
    QTest::keyClicks(passPhrase, world.passPhrase);
    walk.shot(QStringLiteral("wifi-pass-phrase"), passPhrase->window());
    RoadWalker::pressReturn(passPhrase->window());
    if (!walk.continueEnabled(180000)) {
        walk.shot(QStringLiteral("wifi-configuration-not-done"));
        FAIL() << "the configuration did not end; " << walk.walkTo(QStringLiteral("-"), 0).detail.toStdString();
    }
    EXPECT_FOCUS_SHOWN(walk, "the Wi-Fi configuration screen, the device joined");
    walk.shot(QStringLiteral("wifi-configuration-done"));
    ASSERT_TRUE(walk.continueByKeyboard());
}

} // namespace

// README.md's keys for road 1 are those the walk presses: its "(keys: ...)" texts in the section
// that walks road 1 by hand, in order, are the table's.
TEST(Road, TheReadmeGivesTheKeysTheKeyboardWalkPresses) {
    QFile file(sourceDir() + QStringLiteral("/README.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString readme = QString::fromUtf8(file.readAll());
    const qsizetype from = readme.indexOf(QStringLiteral("\n## Walking road 1 by hand"));
    ASSERT_GE(from, 0) << "README.md has no section walking road 1 by hand";
    const qsizetype to = readme.indexOf(QStringLiteral("\n## "), from + 1);
    const QString section = readme.mid(from, to < 0 ? -1 : to - from);
    QStringList given;
    for (const QRegularExpressionMatch &match :
         QRegularExpression(QStringLiteral("\\(keys: ([^)]*)\\)")).globalMatch(section))
        given << match.captured(1).simplified();
    QStringList pressed;
    for (const ReadmeKeys &step : RoadOneReadmeKeys) {
        pressed << QString::fromUtf8(step.keys);
        EXPECT_EQ(keysOf(pressed.last()).size(), pressed.last().count(QStringLiteral(", ")) + 1)
            << step.what << ": a key of \"" << step.keys << "\" is not a key";
    }
    EXPECT_TRUE(section.simplified().contains(QStringLiteral("at most %1 Tabs").arg(RoadOneMostTabs)))
        << "README.md does not say road 1 takes at most " << RoadOneMostTabs << " Tabs";
    EXPECT_EQ(given, pressed) << "README.md gives \"" << given.join(QStringLiteral("\" \"")).toStdString()
                              << "\"; the walk presses \"" << pressed.join(QStringLiteral("\" \"")).toStdString()
                              << "\"";
}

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
    prepareAndSelectByKeyboard(walk, session, roadPrinterName());
    if (HasFatalFailure())
        return;
    softwareToFinishByKeyboard(walk, pravon);
    if (HasFatalFailure())
        return;
    // The keyboard is handed on to the control each step needs: Tab is spent only where the user
    // chooses another control than the one the focus is on.
    const QStringList keys = walk.keysPressed();
    const auto tabs = std::count_if(keys.begin(), keys.end(), [](const QString &key) {
        return key.contains(QLatin1String(": Tab ")) || key.contains(QLatin1String(": Backtab "));
    });
    EXPECT_LE(tabs, RoadOneMostTabs) << "the walk's keys:\n" << keys.join(QLatin1Char('\n')).toStdString();
}

// Road 2 by keyboard: the device in Wi-Fi setup mode (SetupModeRoad.h's world), its tile chosen
// with the arrows, the Wi-Fi configuration by keys, then on as road 1 through the reminders page.
TEST(Road, DeviceInWiFiSetupModeByKeyboardAlone) {
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        GTEST_SKIP() << "needs tests/peers/isolated-net";
    SetupModeRoadWorld world;
    world.prepare();
    if (HasFatalFailure())
        return;
    LaunchedPravon pravon;
    ASSERT_TRUE(pravon.shown()) << "the window did not show (the program's signature?)";
    TVKSetupSession &session = pravon.delegate->setupSession();
    RoadWalker walk(*pravon.delegate, 5);
    pravon.delegate->mainWindow()->resize(900, 640);
    pravon.delegate->mainWindow()->activateWindow();

    welcomeByKeyboard(walk, session);
    if (HasFatalFailure())
        return;
    prepareAndSelectByKeyboard(walk, session, QStringLiteral("Model 700"));
    if (HasFatalFailure())
        return;
    wifiConfigurationByKeyboard(walk, world);
    if (HasFatalFailure())
        return;
    softwareToFinishByKeyboard(walk, pravon);
}
