// Focus rings: a control focused by a mouse click draws exactly as an unfocused one, also after the
// window was navigated with the keyboard; the same control reached with Tab or Shift+Tab draws its
// ring. Checked on the drawn pictures.
#include "controls/TVKMouseHoverFlatCellButton.h"
#include "controls/TVKMouseHoverLinkButton.h"
#include "controls/TVKMouseHoverSegmentControl.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// One control to test. `name` labels failures and ends the screenshot file names, so it must be
// unique and fit for a file name; `make` answers a new widget without a parent, which the window's
// layout then takes over.
struct FocusRingCase {
    const char *name;
    std::function<QWidget *()> make;
};

// Each control sits between two line edits and is grabbed unfocused, then focused by mouse reason,
// by Tab, by mouse reason again and by Shift+Tab. Whole pictures are compared, so anything else
// that changed the drawing between grabs would also count as a ring.
TEST(FocusRing, ShownForKeyboardFocusOnlyNotAfterAMouseClick) {
    const FocusRingCase cases[] = {
        {"link-button",
         [] {
             auto *b = new TVKMouseHoverLinkButton;
             b->setText(QStringLiteral("Privacy policy"));
             return b;
         }},
        {"flat-button",
         [] {
             auto *b = new TVKMouseHoverFlatCellButton;
             b->setText(QStringLiteral("Continue"));
             return b;
         }},
        {"segments",
         [] {
             auto *s = new TVKMouseHoverSegmentControl;
             s->setLabels({QStringLiteral("USB"), QStringLiteral("Network")});
             s->setSelectedSegment(0);
             return s;
         }},
        {"pop-up",
         [] {
             auto *p = new TVKQZStylePopUpButton;
             p->addItems({QStringLiteral("Letter"), QStringLiteral("A4")});
             return p;
         }},
    };
    for (const FocusRingCase &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit;
        layout->addWidget(before);
        QWidget *control = c.make();
        // StrongFocus takes both Tab and clicks, so the key presses below reach the control
        // whatever policy it starts with.
        control->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(control);
        // The order of adding gives the tab chain before, control, after; Tab from the first and
        // Shift+Tab from the last therefore both land on the control.
        auto *after = new QLineEdit;
        layout->addWidget(after);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
        window.activateWindow();
        // Activation arrives through the event loop, and hasFocus() stays false while the window
        // is inactive, so the focus waits below depend on this one.
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &window; }, test::WaitLimitMs));
        before->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::waitFor([&] { return before->hasFocus(); }, test::WaitLimitMs));
        // The reference picture is taken once the window is active and the focus is elsewhere, so
        // that focus on the control is what sets the later grabs apart.
        const QImage unfocused = control->grab().toImage();

        control->setFocus(Qt::MouseFocusReason); // what a click does
        ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
        const QImage clicked = test::writeScreenshot(control, QStringLiteral("controls-focus-mouse-") + c.name);
        EXPECT_EQ(clicked, unfocused) << "a ring after a mouse click";

        before->setFocus(Qt::MouseFocusReason);
        // A key event rather than setFocus(), so that Qt itself moves the focus and marks the
        // window as navigated by keyboard; the later mouse case relies on that mark.
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
        const QImage tabbed = test::writeScreenshot(control, QStringLiteral("controls-focus-keyboard-") + c.name);
        EXPECT_NE(tabbed, unfocused) << "no ring for keyboard focus";

        // The window was navigated with the keyboard; a click still shows no ring, Shift+Tab does.
        after->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::waitFor([&] { return after->hasFocus(); }, test::WaitLimitMs));
        control->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
        EXPECT_EQ(control->grab().toImage(), unfocused) << "a ring after a click that followed tabbing";
        // The focus has to leave the control first, or Shift+Tab could not bring it back in from
        // the other side.
        after->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::waitFor([&] { return after->hasFocus(); }, test::WaitLimitMs));
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
        // Compared with the Tab picture rather than merely with the unfocused one: both directions
        // must draw the same ring.
        EXPECT_EQ(control->grab().toImage(), tabbed) << "no ring after Shift+Tab";
    }
}

// A real click (the pointer over the control, the button pressed and released) after the window
// was tabbed through: the control draws as it would had the keyboard never been used in the
// window. Any difference is the ring.
TEST(FocusRing, AClickAfterTabbingThroughTheWindowShowsNoRing) {
    // The clicked control is compared with itself instead of an unfocused picture, since a real
    // click may also leave hover or other pointer effects in the drawing.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    layout->addWidget(before);
    auto *control = new TVKMouseHoverFlatCellButton;
    control->setText(QStringLiteral("Continue"));
    control->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(control);
    auto *after = new QLineEdit;
    layout->addWidget(after);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    window.activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &window; }, test::WaitLimitMs));
    before->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitFor([&] { return before->hasFocus(); }, test::WaitLimitMs));
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
    // Moves the focus off the control by pointer, so the next click has to bring it back and the
    // control is not simply still focused from Tab.
    QTest::mouseClick(after, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::waitFor([&] { return after->hasFocus(); }, test::WaitLimitMs));
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(10, control->height() / 2));
    ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
    // Guards the comparison below: were the mark already gone, both grabs would show the same
    // state and the check would pass without testing anything.
    ASSERT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange)) << "the window keeps its mark of keyboard use";
    const QImage clicked = control->grab().toImage();
    // Clearing the mark is the one change between the two grabs; focus stays on the control. The
    // first grab must come before this line.
    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
    EXPECT_EQ(clicked, control->grab().toImage()) << "a ring after a mouse click";
}

} // namespace
