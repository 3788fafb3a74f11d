// Focus rings: a control focused by a mouse click draws exactly as an unfocused one; the same
// control reached with the Tab key draws its ring. Checked on the drawn pictures.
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

struct FocusRingCase {
    const char *name;
    std::function<QWidget *()> make;
};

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
        control->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(control);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
        window.activateWindow();
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &window; }, test::WaitLimitMs));
        before->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::waitFor([&] { return before->hasFocus(); }, test::WaitLimitMs));
        const QImage unfocused = control->grab().toImage();

        control->setFocus(Qt::MouseFocusReason); // what a click does
        ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
        const QImage clicked = test::writeScreenshot(control, QStringLiteral("controls-focus-mouse-") + c.name);
        EXPECT_EQ(clicked, unfocused) << "a ring after a mouse click";

        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(test::waitFor([&] { return control->hasFocus(); }, test::WaitLimitMs));
        const QImage tabbed = test::writeScreenshot(control, QStringLiteral("controls-focus-keyboard-") + c.name);
        EXPECT_NE(tabbed, unfocused) << "no ring for keyboard focus";
    }
}

} // namespace
