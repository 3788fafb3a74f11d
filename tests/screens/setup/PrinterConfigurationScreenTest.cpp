// The Wi-Fi configuration screen on screen, offscreen, over a scripted processor: the device's
// picture with its name, renamed by keyboard, the network list in the kit's chooser reached by
// keyboard, Join, the password sheet answering the processor, an error alert, success and
// Continue; on the screen stack, where the keyboard focus goes while Join works and after its
// sheets and alerts (screenshots in test-output/screenshots/).
#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKPopover.h"
#include "controls/TVKProgressIndicator.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "platform/foundation/ObservableProperty.h"
#include "screens/context/TVKModelContext.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKNetworkPasswordSheetController.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "screens/setup/TVKRenamePrinterViewControllerPlus.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/screens/setup/ScriptedConfigurationScreen.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/screens/RecordingScreen.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

TVKWirelessNetworkPtr wifi(const QString &name) {
    return std::make_shared<const TVKWirelessNetwork>(name, QStringLiteral("00:11:22:33:44:55"), 0.7,
                                                      QSet<QString>{TVKWirelessNetwork::SecurityWPA2Personal}, 1, 6);
}

// A device whose picture the test hands over later, as a loader does.
struct PicturedPrinter : test::SettablePrinter {
    ObservableProperty<QImage> image;
    QImage printerImage() const override { return image.get(); }
    Observation observePrinterImage(std::function<void()> onChange) override {
        return image.observe([onChange](const PropertyChange<QImage> &) { onChange(); });
    }
};

// The colour at the middle of the button's picture as the button draws it.
QColor pictureMiddle(const QToolButton *button) {
    const QImage shown = button->icon().pixmap(button->iconSize()).toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

struct Fixture {
    Fixture() {
        printer->name = QStringLiteral("QZ Office");
        screen = test::makeScriptedConfigurationScreen(context, printer, port, [this] { ++shutdownsCompleted; });
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(screen->view());
        window.resize(720, 480);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowExposed(&window);
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
    }
    ~Fixture() {
        screen->viewWillDisappear(false);
        // The screen goes by deleteLater, as the stack lets screens go.
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TVKSetupSession session;
    TVKModelContext models{session, {}};
    TVKScreenContext context{models, {}};
    std::shared_ptr<PicturedPrinter> printer = std::make_shared<PicturedPrinter>();
    QWidget window;
    test::ScriptedPort *port = nullptr;
    std::shared_ptr<TVKPrinterConfigurationViewControllerPlus> screen;
    int shutdownsCompleted = 0;
};

// The screen on the screen stack, over another screen, with the toolbar's Back and Continue: as
// the program shows it.
struct StackFixture {
    StackFixture() {
        printer->name = QStringLiteral("QZ Office");
        screen = test::makeScriptedConfigurationScreen(context, printer, port);
        nav.window()->resize(900, 640);
        nav.window()->show();
        nav.window()->activateWindow();
        (void)QTest::qWaitForWindowExposed(nav.window());
        nav.pushChildController(TVKNavigationChildController::make<test::RecordingScreen>("below"), false);
        nav.pushChildController(screen, false);
    }

    // Where the window's focus is when a person at the keyboard could not go on from it: on Back
    // (the next Space goes back), on no control, or outside the screen and its Continue. Empty
    // when it is on the screen or its Continue.
    QString focusProblem() const {
        QWidget *focus = nav.window()->focusWidget();
        if (!focus || !focus->isVisible())
            return QStringLiteral("on no control");
        if (focus == nav.defaultBackButton())
            return QStringLiteral("on Back");
        if (focus != screen->view() && !screen->view()->isAncestorOf(focus) &&
            focus != nav.defaultContinueButton())
            return QStringLiteral("on \"%1\", outside the screen").arg(focus->objectName());
        return {};
    }

    TVKSetupSession session;
    TVKModelContext models{session, {}};
    TVKScreenContext context{models, {}};
    std::shared_ptr<PicturedPrinter> printer = std::make_shared<PicturedPrinter>();
    test::ScriptedPort *port = nullptr;
    std::shared_ptr<TVKPrinterConfigurationViewControllerPlus> screen;
    TVKAppTerminationManager termination;
    TVKNavigationController nav{&termination};
};

} // namespace

// The whole road by keyboard: the list arrives with the computer's network preselected, the
// chooser opens from the networks button and a network is chosen with the arrows and Return,
// Join starts the processor, its password request is answered in the sheet, an error shows its
// alert, and once the device is found Continue is possible.
TEST(PrinterConfigurationScreen, ChoosesJoinsAnswersThePasswordAndSucceeds) {
    Fixture f;
    ASSERT_NE(f.port, nullptr);
    EXPECT_EQ(f.port->runs, 1) << "the processor starts when the screen has appeared";
    EXPECT_EQ(f.screen->WiFiNetworksButton()->text(), QStringLiteral("Loading..."));
    EXPECT_FALSE(f.screen->WiFiNetworksButton()->isEnabled());
    f.port->initialName = QStringLiteral("Home");
    f.port->networks = std::make_shared<const TVKWirelessNetworkSet>(
        QList<TVKWirelessNetworkPtr>{wifi(QStringLiteral("Attic")), wifi(QStringLiteral("Home")), wifi(QStringLiteral("QZ-Setup-1"))});
    f.screen->model().processorDidChangeAvailableNetworks();
    EXPECT_EQ(f.screen->WiFiNetworksButton()->text(), QStringLiteral("Home"));
    EXPECT_TRUE(f.screen->joinButton()->isEnabled());

    // The device's picture with its name under it, above the networks button and reached from it
    // with Shift+Tab; Return opens the rename popover, and the name typed there is the one shown.
    QToolButton *device = f.screen->renamePrinterButton();
    EXPECT_EQ(device->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(device->icon().isNull());
    EXPECT_EQ(device->text(), QStringLiteral("QZ Office"));
    EXPECT_LT(device->geometry().bottom(), f.screen->WiFiNetworksButton()->geometry().top());
    f.screen->WiFiNetworksButton()->setFocus();
    QTest::keyClick(f.screen->WiFiNetworksButton(), Qt::Key_Backtab);
    ASSERT_TRUE(test::waitFor([&] { return device->hasFocus(); })) << "Shift+Tab did not reach the picture";
    QTest::keyClick(device, Qt::Key_Return);
    ASSERT_NE(f.screen->renamePrinterPopover(), nullptr) << "Return did not open the rename popover";
    EXPECT_TRUE(device->isChecked());
    auto *rename = qobject_cast<TVKRenamePrinterViewControllerPlus *>(
        f.screen->renamePrinterPopover()->contentViewController());
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->nameTextField()->text(), QStringLiteral("QZ Office"));
    QTest::keyClick(rename->checkBox(), Qt::Key_Space);
    rename->nameTextField()->selectAll();
    QTest::keyClicks(rename->nameTextField(), QStringLiteral("Lab"));
    QTest::keyClick(rename->nameTextField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return f.screen->renamePrinterPopover() == nullptr; }));
    EXPECT_FALSE(device->isChecked());
    EXPECT_EQ(device->text(), QStringLiteral("Lab"));
    // Space opens it as well, starting with the new name.
    QTest::keyClick(device, Qt::Key_Space);
    ASSERT_NE(f.screen->renamePrinterPopover(), nullptr) << "Space did not open the rename popover";
    rename = qobject_cast<TVKRenamePrinterViewControllerPlus *>(
        f.screen->renamePrinterPopover()->contentViewController());
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->nameTextField()->text(), QStringLiteral("Lab"));
    f.screen->renamePrinterPopover()->close();
    ASSERT_TRUE(test::waitFor([&] { return f.screen->renamePrinterPopover() == nullptr; }));
    EXPECT_EQ(device->text(), QStringLiteral("Lab"));

    f.screen->WiFiNetworksButton()->setFocus();
    QTest::keyClick(f.screen->WiFiNetworksButton(), Qt::Key_Space);
    ASSERT_NE(f.screen->selectNetworkPopover(), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return f.screen->selectNetworkPopover()->isShown(); }));
    test::writeScreenshot(&f.window, QStringLiteral("setup-wifi-configuration-screen"));
    QWidget *popoverWindow = f.screen->selectNetworkPopover()->window();
    ASSERT_TRUE(test::waitFor([&] { return popoverWindow->height() > 60; }));
    test::writeScreenshot(popoverWindow, QStringLiteral("setup-wifi-configuration-networks"));
    // The first Down highlights the first network, Attic.
    QTest::keyClick(f.screen->WiFiNetworksButton(), Qt::Key_Down);
    QTest::keyClick(f.screen->WiFiNetworksButton(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return f.screen->selectNetworkPopover() == nullptr; }));
    EXPECT_EQ(f.screen->WiFiNetworksButton()->text(), QStringLiteral("Attic"));

    f.screen->joinButton()->click();
    ASSERT_EQ(f.port->starts.size(), 1);
    EXPECT_EQ(f.port->starts.first().network->networkName(), QStringLiteral("Attic"));
    EXPECT_FALSE(f.screen->joinButton()->isEnabled());
    EXPECT_EQ(f.screen->progressText()->text(), QStringLiteral("Preparing for setup..."));

    std::optional<QString> answered;
    bool answeredAtAll = false;
    f.screen->model().processorDidStartResolveNetworkCredentials();
    f.screen->model().processorDidRequestPassword(f.port->starts.first().network,
                                                  [&](const std::optional<QString> &password) {
                                                      answeredAtAll = true;
                                                      answered = password;
                                                  });
    ASSERT_NE(f.screen->passwordSheetController(), nullptr);
    QLineEdit *field = f.screen->passwordSheetController()->passwordTextField();
    ASSERT_TRUE(test::waitFor([&] { return field->isVisible(); }));
    QTest::keyClicks(field, QStringLiteral("attic-pass"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(answeredAtAll);
    EXPECT_EQ(answered, QStringLiteral("attic-pass"));

    f.screen->model().processorDidFinishResolveNetworkCredentials();
    f.screen->model().processorDidStartConnectingToDeviceNetwork();
    EXPECT_EQ(f.screen->progressText()->text(), QStringLiteral("Connecting to the device..."));
    f.screen->model().processorDidReportError(TVKPrinterConfigurationProcessor::errorWithCode(11));
    ASSERT_NE(f.screen->errorAlert(), nullptr);
    EXPECT_EQ(f.screen->errorAlert()->messageText(), QStringLiteral("Cannot connect to the selected network."));
    ASSERT_TRUE(test::waitFor([&] { return f.screen->errorAlert()->isVisible(); }));
    test::writeScreenshot(f.screen->errorAlert(), QStringLiteral("setup-wifi-configuration-alert"));
    f.screen->errorAlert()->orderedButtons().first()->click();
    ASSERT_TRUE(test::waitFor([&] { return f.screen->errorAlert() == nullptr; }));
    EXPECT_TRUE(f.screen->joinButton()->isEnabled()) << "idle again: Join can be pressed";

    f.screen->joinButton()->click();
    f.screen->model().processorDidStartConfiguredPrinterSearch();
    EXPECT_FALSE(f.screen->canContinue());
    f.screen->model().processorDidFindConfiguredPrinter(std::make_shared<test::SettablePrinter>());
    EXPECT_TRUE(f.screen->canContinue());
    EXPECT_EQ(f.screen->progressText()->text(), QStringLiteral("Your device is now connected."));
    EXPECT_FALSE(f.screen->joinButton()->isEnabled());
    test::writeScreenshot(&f.window, QStringLiteral("setup-wifi-configuration-connected"));
}

// The device's picture: the generic one while the device has none, the device's own once it
// arrives; a name too wide for the picture is shortened on screen and whole in its tool tip and
// accessible description.
TEST(PrinterConfigurationScreen, DevicePictureIsTheDevicesOwnOnceItArrives) {
    Fixture f;
    QToolButton *device = f.screen->renamePrinterButton();
    ASSERT_FALSE(device->icon().isNull()) << "no picture while the device has none";
    const QColor generic = pictureMiddle(device);
    EXPECT_NE(generic, QColor(Qt::red));
    QImage own(120, 90, QImage::Format_ARGB32);
    own.fill(Qt::red);
    f.printer->image.set(own);
    ASSERT_TRUE(test::waitFor([&] { return pictureMiddle(device) == QColor(Qt::red); }))
        << "the device's own picture is not shown";

    const QString longName(63, QLatin1Char('W'));
    f.screen->model().renamePopoverClosed(true, longName);
    ASSERT_TRUE(test::waitFor([&] { return device->toolTip() == longName; }));
    EXPECT_TRUE(device->text().startsWith(QStringLiteral("WWW")));
    EXPECT_LT(device->text().size(), longName.size());
    EXPECT_LE(device->fontMetrics().horizontalAdvance(device->text()), 240);
    EXPECT_EQ(device->accessibleDescription(), longName);
}

// Leaving the screen shuts the processor down and then runs the screen's completion block.
TEST(PrinterConfigurationScreen, LeavingShutsTheProcessorDownThenRunsTheBlock) {
    auto f = std::make_unique<Fixture>();
    auto *port = f->port;
    f->screen->viewWillDisappear(false);
    ASSERT_EQ(port->shutdowns, QList<bool>{true});
    EXPECT_EQ(f->shutdownsCompleted, 0);
    port->shutdownCompletion();
    EXPECT_EQ(f->shutdownsCompleted, 1);
    f->screen->viewWillAppear(false);
    f->screen->viewDidAppear(false);
}

// Join by keyboard on the screen stack: while the configuration works (every control of the
// screen off), the screen holds the focus, so that Space does not go back; when the password
// sheet is cancelled or an error's alert closes, the focus is on Join again; once the device has
// joined, on Continue. Never on Back.
TEST(PrinterConfigurationScreen, JoinKeepsTheFocusOffBack) {
    StackFixture f;
    ASSERT_NE(f.port, nullptr);
    f.port->initialName = QStringLiteral("Home");
    f.port->networks = std::make_shared<const TVKWirelessNetworkSet>(
        QList<TVKWirelessNetworkPtr>{wifi(QStringLiteral("Attic")), wifi(QStringLiteral("Home"))});
    f.screen->model().processorDidChangeAvailableNetworks();
    QPushButton *join = f.screen->joinButton();
    ASSERT_TRUE(test::waitFor([&] { return join->isVisible() && join->isEnabled(); }));
    ASSERT_TRUE(f.nav.defaultBackButton()->isEnabled()) << "Back must be there to be avoided";
    QWidget *window = f.nav.window();
    for (int presses = 0; presses < 30 && window->focusWidget() != join; ++presses)
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Tab);
    ASSERT_EQ(window->focusWidget(), join) << "Tab never reaches Join";

    // Space on Join, the password sheet cancelled: the focus is back on Join.
    const auto pressJoin = [&](int startsBefore) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Space);
        ASSERT_EQ(f.port->starts.size(), startsBefore + 1) << "Space did not press Join";
        EXPECT_FALSE(join->isEnabled());
        EXPECT_TRUE(f.focusProblem().isEmpty())
            << "after Space on Join, the focus is " << f.focusProblem().toStdString();
        // A key while the work goes on stays on the screen.
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Space);
        ASSERT_TRUE(f.nav.topController() == f.screen) << "Space while Join works went back";
    };
    const auto requestPassword = [&] {
        f.screen->model().processorDidStartResolveNetworkCredentials();
        f.screen->model().processorDidRequestPassword(f.port->starts.last().network,
                                                      [](const std::optional<QString> &) {});
        ASSERT_NE(f.screen->passwordSheetController(), nullptr);
        ASSERT_TRUE(test::waitFor(
            [&] { return f.screen->passwordSheetController()->passwordTextField()->isVisible(); }));
    };
    pressJoin(0);
    if (testing::Test::HasFatalFailure())
        return;
    requestPassword();
    if (testing::Test::HasFatalFailure())
        return;
    f.screen->passwordSheetController()->cancelButton()->click();
    ASSERT_TRUE(
        test::waitFor([&] { return f.screen->passwordSheetController() == nullptr && join->isEnabled(); }));
    EXPECT_EQ(window->focusWidget(), join)
        << "after the password sheet was cancelled: " << f.focusProblem().toStdString();

    // Join again, the pass phrase given, an error's alert closed: the focus is on Join again.
    pressJoin(1);
    if (testing::Test::HasFatalFailure())
        return;
    requestPassword();
    if (testing::Test::HasFatalFailure())
        return;
    QLineEdit *field = f.screen->passwordSheetController()->passwordTextField();
    QTest::keyClicks(field, QStringLiteral("home-pass"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return f.screen->passwordSheetController() == nullptr; }));
    EXPECT_TRUE(f.focusProblem().isEmpty())
        << "after the password sheet closed, the focus is " << f.focusProblem().toStdString();
    f.screen->model().processorDidFinishResolveNetworkCredentials();
    f.screen->model().processorDidReportError(TVKPrinterConfigurationProcessor::errorWithCode(11));
    ASSERT_NE(f.screen->errorAlert(), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return f.screen->errorAlert()->isVisible(); }));
    f.screen->errorAlert()->orderedButtons().first()->click();
    ASSERT_TRUE(test::waitFor([&] { return f.screen->errorAlert() == nullptr && join->isEnabled(); }));
    EXPECT_EQ(window->focusWidget(), join)
        << "after the error's alert closed: " << f.focusProblem().toStdString();

    // Join once more, and the device joins: the focus is on Continue, the step that follows.
    pressJoin(2);
    if (testing::Test::HasFatalFailure())
        return;
    f.screen->model().processorDidStartConfiguredPrinterSearch();
    f.screen->model().processorDidFindConfiguredPrinter(std::make_shared<test::SettablePrinter>());
    ASSERT_TRUE(test::waitFor([&] { return f.nav.defaultContinueButton()->isEnabled(); }));
    EXPECT_EQ(window->focusWidget(), f.nav.defaultContinueButton())
        << "once the device joined: " << f.focusProblem().toStdString();
    test::writeScreenshot(window, QStringLiteral("setup-wifi-configuration-joined-focus"));
}
