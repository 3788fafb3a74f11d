// The hardware setup screen in a real screen stack (Continue pushes the screen it was given, or
// does nothing; the description's styling) and the device warning view's height, on the
// offscreen platform.
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKDeviceWarningMessageViewController.h"
#include "controls/TVKFontsCollection.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKHardwareSetupViewController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/screens/RecordingScreen.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

struct HardwareStack {
    TVKSetupSession session;
    TVKModelContext models{session, {}};
    TVKScreenContext context{models, {}};
    TVKAppTerminationManager manager;
    TVKNavigationController nav{&manager};
    HardwareStack() {
        nav.window()->resize(800, 600);
        nav.window()->show();
        nav.pushChildController(TVKNavigationChildController::make<RecordingScreen>("base"), false);
    }
};

} // namespace

// Continue pushes the given screen on top; without one it leaves the stack as it is.
TEST(HardwareSetupViewController, ContinuePushesTheGivenScreenOrNothing) {
    HardwareStack s;
    auto hardwareAlone =
        TVKNavigationChildController::make<TVKHardwareSetupViewController>(s.context, nullptr);
    s.nav.pushChildController(hardwareAlone, false);
    ASSERT_TRUE(waitFor([&] { return hardwareAlone->isVisible(); }));
    s.nav.defaultContinueButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(s.nav.topController(), hardwareAlone);
    EXPECT_EQ(s.nav.childControllers().size(), 2u);

    auto next = TVKNavigationChildController::make<RecordingScreen>("next");
    auto hardware = TVKNavigationChildController::make<TVKHardwareSetupViewController>(s.context, next);
    s.nav.pushChildController(hardware, false);
    ASSERT_TRUE(waitFor([&] { return hardware->isVisible(); }));
    EXPECT_EQ(hardware->screenTitleLabel()->text(), "Hardware Setup");
    EXPECT_EQ(hardware->actionTitleLabel()->text(), "Let's install ink and paper");
    writeScreenshot(s.nav.window(), "setup-hardware-setup");
    s.nav.defaultContinueButton()->setFocus();
    QTest::keyClick(s.nav.defaultContinueButton(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return next->isVisible() && !s.nav.isTransitionInProgress(); }));
    EXPECT_EQ(s.nav.topController(), next);
}

// The description: markers gone, the text before the bold word regular, the word bold, and what
// follows it (the full stop) in the 14-point system font, all in the primary text colour.
TEST(HardwareSetupViewController, DescriptionStyling) {
    HardwareStack s;
    auto hardware = TVKNavigationChildController::make<TVKHardwareSetupViewController>(s.context, nullptr);
    hardware->view();
    const TVKAttributedString styled = hardware->styledActionDescription();
    const QString expected =
        "Follow the printed instructions that came with your device.\n\nAfter you've completed "
        "ink and paper installation, select Continue.";
    EXPECT_EQ(styled.string, expected);
    const qsizetype bold = expected.indexOf("Continue");
    const auto &fonts = TVKFontsCollection::sharedCollection();
    EXPECT_EQ(styled.formatAt(0).font().family(), fonts.descriptionRegularFont().family());
    EXPECT_EQ(styled.formatAt(bold - 1).font().weight(), fonts.descriptionRegularFont().weight());
    EXPECT_EQ(styled.formatAt(bold).font().weight(), fonts.descriptionBoldFont().weight());
    EXPECT_EQ(styled.formatAt(bold + 7).font().weight(), fonts.descriptionBoldFont().weight());
    const QFont stop = styled.formatAt(expected.size() - 1).font();
    EXPECT_EQ(stop.pointSizeF(), 14.0);
    EXPECT_EQ(stop.family(), QGuiApplication::font().family());
    EXPECT_NE(stop.weight(), fonts.descriptionBoldFont().weight());
    EXPECT_EQ(styled.formatAt(expected.size() - 1).foreground().color(),
              TVKControlColorsCollection::sharedCollection().primaryTextColor());
    EXPECT_FALSE(hardware->actionDescriptionLabel()->text().contains("&lt;b&gt;"));
    EXPECT_EQ(hardware->actionDescriptionLabel()->accessibleName(), expected);
}

// The description field is as tall as its text: one line for a short text, more for a long one,
// also when the text changes after the view was made (a reused popover).
TEST(DeviceWarningMessageView, DescriptionFieldIsAsTallAsItsText) {
    TVKDeviceWarningMessageViewController warning;
    warning.setWarningTitle("Offline");
    warning.setWarningDescription("Turn the printer on.");
    QWidget *view = warning.view();
    ASSERT_NE(view, nullptr);
    view->show();
    QApplication::processEvents();
    const int lineHeight = QFontMetrics(warning.warningDescriptionTextField()->font()).height();
    EXPECT_EQ(warning.warningTitleTextField()->text(), "Offline");
    EXPECT_TRUE(warning.warningTitleTextField()->font().bold());
    EXPECT_EQ(warning.warningDescriptionTextField()->text(), "Turn the printer on.");
    EXPECT_LE(warning.warningDescriptionHeight(), lineHeight + 1);
    EXPECT_EQ(warning.warningDescriptionTextField()->height(), warning.warningDescriptionHeight());
    const int shortViewHeight = view->height();

    QString longText;
    for (int i = 0; i < 12; ++i)
        longText += "The black cartridge is nearly empty and should be replaced soon. ";
    warning.setWarningDescription(longText);
    QApplication::processEvents();
    EXPECT_GE(warning.warningDescriptionHeight(), 6 * lineHeight);
    EXPECT_EQ(warning.warningDescriptionTextField()->height(), warning.warningDescriptionHeight());
    EXPECT_GT(view->height(), shortViewHeight + 4 * lineHeight);
    writeScreenshot(view, "setup-device-warning");

    warning.setWarningDescription("Ready.");
    QApplication::processEvents();
    EXPECT_EQ(view->height(), shortViewHeight);
}
