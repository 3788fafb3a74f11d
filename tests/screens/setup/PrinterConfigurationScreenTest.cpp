// The Wi-Fi configuration screen on screen, offscreen, over a scripted processor: the device's
// picture with its name, renamed by keyboard, the network list in the kit's chooser reached by
// keyboard, Join, the password sheet answering the processor, an error alert, success and
// Continue (screenshots in test-output/screenshots/).
#include "controls/TVKPopover.h"
#include "controls/TVKProgressIndicator.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindowSheets.h"
#include "platform/foundation/ObservableProperty.h"
#include "screens/context/TVKModelContext.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKNetworkPasswordSheetController.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "screens/setup/TVKRenamePrinterViewControllerPlus.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/screens/setup/ScriptedConfigurationPort.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"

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
        TVKPrinterConfigurationViewControllerPlus::Options options;
        options.makePort = [this](TVKPrinterConfigurationModel *) {
            auto owned = std::make_unique<test::ScriptedPort>();
            port = owned.get();
            return owned;
        };
        screen = TVKNavigationChildController::make<TVKPrinterConfigurationViewControllerPlus>(
            context, printer, QString(), [this] { ++shutdownsCompleted; }, options);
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
