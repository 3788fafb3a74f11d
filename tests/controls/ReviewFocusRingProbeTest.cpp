// Probe: a control focused by a mouse click draws no ring even after the window was once
// navigated with the Tab key.
#include "controls/TVKMouseHoverFlatCellButton.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;

TEST(ReviewFocusRingProbe, AClickAfterEarlierTabbingShowsNoRing) {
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
    const QImage unfocused = control->grab().toImage();
    // Once through with the keyboard, then the mouse.
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
    QTest::mouseClick(after, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::waitFor([&] { return after->hasFocus(); }, test::WaitLimitMs));
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(10, control->height() / 2));
    ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
    const QImage clicked = control->grab().toImage();
    // The same control in the same state (focused, under the pointer), only without the window's
    // record of earlier keyboard navigation: any difference is the ring.
    const bool keyboardMark = window.testAttribute(Qt::WA_KeyboardFocusChange);
    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage withoutMark = control->grab().toImage();
    EXPECT_TRUE(control->hasFocus());
    EXPECT_EQ(clicked, withoutMark) << "a ring after a mouse click (the window was tabbed through before; "
                                       "keyboard mark still set: " << keyboardMark << ")";
    (void)unfocused;
}
