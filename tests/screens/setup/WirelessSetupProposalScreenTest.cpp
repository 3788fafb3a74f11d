// The wireless setup proposal screen offscreen over a scripted device: the progress while the
// device is asked, the two choices reached by keyboard, what follows each, and the connection
// error alert (screenshot in test-output/screenshots/).
#include "devicekit/vesk/VKVeskError.h"
#include "navigation/TVKAlert.h"
#include "screens/context/TVKModelContext.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "screens/setup/TVKWirelessSetupProposalViewController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/screens/setup/ScriptedConfigurationPort.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/screens/RecordingScreen.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// Answers held until the test releases them.
struct HeldProposalDevice : TVKWirelessSetupDevicePort {
    // A block is empty until its question is asked, so testing it for true tells whether the model
    // has got that far. It stays set after being called, so a test that waits for a repeated
    // question must clear it first.
    BoolBlock support, ethernet;
    NameBlock name;
    void requestWirelessConfigurationSupport(BoolBlock block) override { support = std::move(block); }
    void requestEthernetConnectionStatus(BoolBlock block) override { ethernet = std::move(block); }
    void requestBonjourName(NameBlock block) override { name = std::move(block); }
    void cancel() override {}
};

// Puts the screen in a plain window without a navigation stack and makes the appearance calls
// itself. Once constructed, the support question is already held in the device, and the tests use
// it straight away.
struct ProposalFixture {
    explicit ProposalFixture(TVKScreenContext::Parts parts = {}) : context(models, std::move(parts)) {
        printer->name = QStringLiteral("QZ Office");
        TVKWirelessSetupProposalViewController::Options options;
        // The port belongs to whoever called the factory; the fixture keeps only a raw pointer for
        // releasing answers. It is null until the screen has asked for its port, and must not be
        // used once the screen is gone.
        options.makePort = [this] {
            auto owned = std::make_unique<HeldProposalDevice>();
            device = owned.get();
            return owned;
        };
        // The wireless choice builds the configuration screen, which needs a port of its own; a
        // scripted one keeps the test away from any real device.
        options.configurationOptions.makePort = [](TVKPrinterConfigurationModel *) {
            return std::make_unique<test::ScriptedPort>();
        };
        screen = TVKNavigationChildController::make<TVKWirelessSetupProposalViewController>(context, printer, options);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(screen->view());
        window.resize(720, 420);
        // Shown before the screen appears, because Qt reports a child as visible only when its
        // window is shown, and the tests check isVisible().
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
    }
    ~ProposalFixture() {
        // The screen goes first, while the window, context and printer it was built with still
        // exist. Deletions it left to deleteLater() are then carried out here, not after those
        // members have gone.
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The order of these members matters: models is built from session and context from models,
    // and C++ initialises members in the order they are declared.
    TVKSetupSession session;
    TVKModelContext models{session, {}};
    TVKScreenContext context;
    std::shared_ptr<test::SettableUSBPrinter> printer = std::make_shared<test::SettableUSBPrinter>();
    QWidget window;
    HeldProposalDevice *device = nullptr;
    std::shared_ptr<TVKWirelessSetupProposalViewController> screen;
};

} // namespace

// Progress while the device answers, then the offer; the arrow keys move between the choices
// and each choice has its next screen.
TEST(WirelessSetupProposalScreen, OffersTheChoiceByKeyboard) {
    // Declared before the fixture so that it outlives the recording screen that holds its address.
    std::vector<std::string> log;
    TVKScreenContext::Parts parts;
    // Stands in for the first software screen, so the USB route can be recognised by the name
    // "software".
    parts.makeSoftwareFirstScreen = [&log](const TVKScreenContext &) -> TVKNavigationChildControllerPtr {
        return TVKNavigationChildController::make<test::RecordingScreen>("software", &log);
    };
    ProposalFixture f(std::move(parts));
    ASSERT_NE(f.device, nullptr);
    EXPECT_TRUE(f.screen->progressView()->isVisible());
    EXPECT_FALSE(f.screen->proposalView()->isVisible());
    EXPECT_FALSE(f.screen->canContinue());
    // Each question comes only after the previous answer, so every block is checked before it is
    // called; an empty one must not be.
    ASSERT_TRUE(f.device->support);
    f.device->support(true, std::nullopt);
    ASSERT_TRUE(f.device->ethernet);
    f.device->ethernet(false, std::nullopt);
    ASSERT_TRUE(f.device->name);
    // Deliberately differs from the printer's own name, "QZ Office". The configuration screen's
    // default name below can therefore only have come from this answer.
    f.device->name(QStringLiteral("QZ Office 400"));
    EXPECT_FALSE(f.screen->progressView()->isVisible());
    EXPECT_TRUE(f.screen->proposalView()->isVisible());
    EXPECT_TRUE(f.screen->canContinue());
    EXPECT_TRUE(f.screen->wirelessChoice()->isChecked());
    test::writeScreenshot(&f.window, QStringLiteral("setup-wireless-setup-proposal"));

    auto wireless = std::dynamic_pointer_cast<TVKPrinterConfigurationViewControllerPlus>(
        f.screen->nextControllerForCurrentDevice());
    ASSERT_NE(wireless, nullptr);
    EXPECT_EQ(wireless->model().defaultBonjourName(), QStringLiteral("QZ Office 400"));

    // The arrow key works from the focused radio button: Down moves the check to the next one in
    // the group. The same nextControllerForCurrentDevice() call then returns the software screen
    // instead of the wireless one.
    f.screen->wirelessChoice()->setFocus();
    QTest::keyClick(f.screen->wirelessChoice(), Qt::Key_Down);
    EXPECT_TRUE(f.screen->USBChoice()->isChecked());
    auto usb = std::dynamic_pointer_cast<test::RecordingScreen>(f.screen->nextControllerForCurrentDevice());
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->name(), "software");
    EXPECT_EQ(f.session.selectedDevice(), f.printer);
}

// A transport failure shows "Unable to communicate with the device."; Try Again asks again.
TEST(WirelessSetupProposalScreen, ConnectionErrorTryAgainAsksAgain) {
    ProposalFixture f;
    // The block is copied out and the field cleared before the call, so a block found there later
    // can only be a second question.
    auto support = f.device->support;
    f.device->support = nullptr;
    support(false, VKVeskError::make(VKVeskError::TransportFailure));
    ASSERT_NE(f.screen->errorAlert(), nullptr);
    EXPECT_EQ(f.screen->errorAlert()->messageText(), QStringLiteral("Unable to communicate with the device."));
    // The alert object exists as soon as the error is delivered, but becoming visible may take a
    // turn of the event loop, hence the wait.
    ASSERT_TRUE(test::waitFor([&] { return f.screen->errorAlert()->isVisible(); }));
    test::writeScreenshot(f.screen->errorAlert(), QStringLiteral("setup-wireless-setup-proposal-error"));
    // The first ordered button is Try Again, as the new support question below shows.
    f.screen->errorAlert()->orderedButtons().first()->click();
    ASSERT_TRUE(test::waitFor([&] { return bool(f.device->support); })) << "the enquiry starts again";
    EXPECT_TRUE(f.screen->progressView()->isVisible());
}
