// Hover state of the kit's controls: inside only while the control's window is the active one,
// re-evaluated when the window becomes active, cleared when it resigns; and what the hover
// buttons show for it.
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFlatButtonCell.h"
#include "controls/TVKMouseHoverFlatCellButton.h"
#include "controls/TVKMouseHoverLinkButton.h"
#include "controls/TVKMouseHoverSearchField.h"
#include "controls/TVKQZStyleTextField.h"
#include "tests/support/EventLoopWait.h"
#include "tests/controls/ControlsScreenshot.h"
#include "ui_LinkButtonForm.h"

#include <QCursor>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;

namespace {


// Counts the changes the helper reports.
class CountingButton : public TVKMouseHoverFlatCellButton {
public:
    using TVKMouseHoverFlatCellButton::TVKMouseHoverFlatCellButton;
    // Tests compare this with a count taken earlier, because activating a window can already have
    // reported a change.
    int changes = 0;

protected:
    // Counts each report before passing it on, even one that repeats the current state, so a
    // duplicate getting through shows up as an extra change. The base call has to stay, or the
    // button's own handling of the change would be lost.
    void processMouseHoverStateChange(bool inside) override {
        ++changes;
        TVKMouseHoverFlatCellButton::processMouseHoverStateChange(inside);
    }
};

// Describes one point, (2, 2) in the widget, in the three coordinate systems the event needs: for
// the button at (10, 10) the window position is (12, 12). The event is sent directly, so its
// handlers have run when this returns and the real pointer stays where it is.
void sendEnter(QWidget *widget) {
    QEnterEvent enter(QPointF(2, 2), widget->mapTo(widget->window(), QPointF(2, 2)), widget->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(widget, &enter);
}

void sendLeave(QWidget *widget) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

// activateWindow is only a request to the window system, so Qt's own active window is set as well
// and the result is then awaited. Answers false when the window is not active within the limit;
// callers assert on it, since hover checks mean nothing in the wrong window.
bool activate(QWidget *window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return test::waitFor([&] { return window->isActiveWindow(); }, test::WaitLimitMs);
}

// Two windows, each with a button; the pointer rests far away from both.
struct TwoWindows : ::testing::Test {
    // Each test gets fresh windows. The button belongs to the window it is a child of and is
    // destroyed with it.
    QWidget first, second;
    CountingButton *button = nullptr;
    void SetUp() override {
        // Activation takes the pointer's position into account, so a pointer left over a button by
        // an earlier test could set the hover state without any event from the test.
        QCursor::setPos(5000, 5000);
        // The first window covers x from 100 to 399 and the second starts at 500, so neither hides
        // the other.
        first.setGeometry(100, 100, 300, 100);
        second.setGeometry(500, 100, 300, 100);
        button = new CountingButton(&first);
        button->setText(QStringLiteral("Continue"));
        button->setGeometry(10, 10, 120, 40);
        first.show();
        second.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first, test::WaitLimitMs));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&second, test::WaitLimitMs));
    }
};

TEST_F(TwoWindows, EnteringCountsOnlyInTheActiveWindowAndActivationReEvaluates) {
    ASSERT_TRUE(activate(&second));
    sendEnter(button);
    EXPECT_FALSE(button->com_qz_tarvik_isMouseInside()) << "entered while another window is active";

    // The pointer rests on the button when its window becomes active.
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    // No enter event is sent this time: the state has to come from the activation itself, with the
    // pointer already in place. It may arrive with later events, hence the wait.
    ASSERT_TRUE(activate(&first));
    EXPECT_TRUE(test::waitFor([&] { return button->com_qz_tarvik_isMouseInside(); }, test::WaitLimitMs));
    EXPECT_TRUE(button->cell()->com_qz_tarvik_mouseInside()) << "the cell is told";

    // Resigning clears it, whatever the pointer does.
    ASSERT_TRUE(activate(&second));
    // The pointer is still at the button's centre and no leave event was sent, so only the loss of
    // activation can clear the state.
    EXPECT_TRUE(test::waitFor([&] { return !button->com_qz_tarvik_isMouseInside(); }, test::WaitLimitMs));
    EXPECT_FALSE(button->cell()->com_qz_tarvik_mouseInside());
}

TEST_F(TwoWindows, EnterAndLeaveInTheActiveWindowReportEachChangeOnce) {
    ASSERT_TRUE(activate(&first));
    const int before = button->changes;
    sendEnter(button);
    sendEnter(button);
    EXPECT_TRUE(button->com_qz_tarvik_isMouseInside());
    EXPECT_EQ(button->changes, before + 1) << "the same state twice reaches the control once";
    sendLeave(button);
    sendLeave(button);
    EXPECT_FALSE(button->com_qz_tarvik_isMouseInside());
    // Four events make two changes: one for the pair of enters and one for the pair of leaves.
    EXPECT_EQ(button->changes, before + 2);
}

TEST_F(TwoWindows, AControlWithEmptyBoundsIsNotTracked) {
    // The window is active, so the empty size is the only reason left for ignoring the enter
    // event.
    ASSERT_TRUE(activate(&first));
    button->resize(0, 0);
    EXPECT_FALSE(button->hoverHelper()->hasTrackingArea());
    sendEnter(button);
    EXPECT_FALSE(button->com_qz_tarvik_isMouseInside());
}

TEST_F(TwoWindows, AControlMovedToAnotherWindowFollowsThatWindow) {
    // Changing a widget's parent hides it and moves it to the new parent's origin, so geometry and
    // visibility have to be set again.
    button->setParent(&second);
    button->setGeometry(10, 10, 120, 40);
    button->show();
    ASSERT_TRUE(activate(&first));
    sendEnter(button);
    EXPECT_FALSE(button->com_qz_tarvik_isMouseInside()) << "its old window's activation no longer counts";
    ASSERT_TRUE(activate(&second));
    sendEnter(button);
    EXPECT_TRUE(button->com_qz_tarvik_isMouseInside());
    // The second half of following the new window: when that window resigns, the state is cleared
    // without a leave event.
    ASSERT_TRUE(activate(&first));
    EXPECT_TRUE(test::waitFor([&] { return !button->com_qz_tarvik_isMouseInside(); }, test::WaitLimitMs));
}

TEST_F(TwoWindows, FieldsTakeTheHoverBorderOnlyInTheActiveWindow) {
    auto *field = new TVKQZStyleTextField(&first);
    field->setGeometry(10, 60, 200, 26);
    auto *search = new TVKMouseHoverSearchField(&first);
    search->setGeometry(220, 60, 70, 26);
    // Children added to a window that is already visible stay hidden until they are shown
    // themselves.
    field->show();
    search->show();
    const TVKControlColorsCollection &colours = TVKControlColorsCollection::sharedCollection();

    ASSERT_TRUE(activate(&second));
    sendEnter(field);
    sendEnter(search);
    // The two fields rest in different border colours and share one only while hovered, so each is
    // compared with its own resting colour.
    EXPECT_EQ(field->currentColors().border, colours.disabledBackgroundColor());
    EXPECT_EQ(search->currentFrameColor(), colours.borderDefaultColor());

    ASSERT_TRUE(activate(&first));
    // Puts the focus on the window itself, so that neither field has it and the borders compared
    // below show hover alone.
    first.setFocus();
    sendEnter(field);
    sendEnter(search);
    EXPECT_EQ(field->currentColors().border, colours.borderHoverColor());
    EXPECT_EQ(search->currentFrameColor(), colours.borderHoverColor());
    sendLeave(field);
    EXPECT_EQ(field->currentColors().border, colours.disabledBackgroundColor());
}

TEST(HoverButtons, LinkAndBorderlessTitlesFollowTheHoverState) {
    const TVKControlColorsCollection &colours = TVKControlColorsCollection::sharedCollection();
    // Holds only what differs while the pointer is inside. At rest both buttons look alike: link
    // colour, no underline, arrow cursor.
    struct Case {
        const char *name;
        bool link;
        QColor insideColour;
        bool insideUnderline;
        Qt::CursorShape insideCursor;
    };
    const Case cases[] = {
        {"link", true, colours.linkTextColor(), true, Qt::PointingHandCursor},
        {"borderless", false, colours.backgroundBlueHoverColor(), false, Qt::ArrowCursor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        TVKMouseHoverBorderlessButton *button = c.link ? new TVKMouseHoverLinkButton(&window)
                                                       : new TVKMouseHoverBorderlessButton(&window);
        button->setTitle(QStringLiteral("Privacy"));
        button->setGeometry(10, 10, 100, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
        // Without activation the enter event below would be ignored and the inside colours would
        // never show.
        ASSERT_TRUE(activate(&window));

        EXPECT_EQ(button->shownTitle().color, colours.linkTextColor());
        EXPECT_FALSE(button->shownTitle().underline);
        sendEnter(button);
        EXPECT_EQ(button->text(), QStringLiteral("Privacy"));
        EXPECT_EQ(button->shownTitle().color, c.insideColour);
        EXPECT_EQ(button->shownTitle().underline, c.insideUnderline);
        EXPECT_EQ(button->cursor().shape(), c.insideCursor);
        sendLeave(button);
        EXPECT_EQ(button->shownTitle().color, colours.linkTextColor());
        EXPECT_FALSE(button->shownTitle().underline);
        EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);

        // The same title again rebuilds nothing; a new one does.
        const int builds = button->titleBuildCount();
        button->setTitle(QStringLiteral("Privacy"));
        EXPECT_EQ(button->titleBuildCount(), builds);
        button->setTitle(QStringLiteral("Licence"));
        // Asks for more builds, not exactly one more, so the button is free to rebuild in several
        // steps.
        EXPECT_GT(button->titleBuildCount(), builds);
        EXPECT_EQ(button->text(), QStringLiteral("Licence"));
    }
}

TEST(HoverButtons, ButtonsMadeFromAnInterfaceFileDrawTheirTitles) {
    // Code generated from interface files sets the title with QAbstractButton::setText.
    QWidget form;
    // Holds plain pointers only; the widgets it creates are children of the form, which destroys
    // them.
    Ui::LinkButtonForm ui;
    ui.setupUi(&form);
    // A fixed background keeps the search for link-coloured pixels independent of the desktop's
    // theme.
    form.setStyleSheet(QStringLiteral("background: white"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, test::WaitLimitMs));
    const QColor link = TVKControlColorsCollection::sharedCollection().linkTextColor();
    // The list needs one element type, so the link button is cast to the base class it shares with
    // the other.
    for (TVKMouseHoverBorderlessButton *button : {static_cast<TVKMouseHoverBorderlessButton *>(ui.linkButton),
                                                   ui.borderlessButton}) {
        SCOPED_TRACE(button->text().toStdString());
        // Measures with the font the title is drawn in, which need not be the widget's own font.
        const QFontMetrics metrics(button->shownTitle().font);
        EXPECT_GE(button->sizeHint().width(), metrics.horizontalAdvance(button->text()));
        const QImage image = test::writeScreenshot(button, QStringLiteral("controls-link-button-") + button->objectName());
        EXPECT_GT(test::countPixelsNear(image, link, 60), 20) << "the title is drawn in the link colour";
        // A later setText shows the new title: the drawn width follows the text.
        auto inkWidth = [&] {
            // Grabs the button anew on each call and answers the distance between the outermost
            // link-coloured columns: ink from column 5 to 45 gives 40. A pixel counts while its
            // three channel differences add up to less than 120, so 40 + 40 + 39 counts and 40 +
            // 40 + 40 does not; this takes in part of the smoothed letter edges.
            const QImage now = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            int left = now.width(), right = -1;
            for (int y = 0; y < now.height(); ++y)
                for (int x = 0; x < now.width(); ++x) {
                    const QColor pixel = now.pixelColor(x, y);
                    if (std::abs(pixel.red() - link.red()) + std::abs(pixel.green() - link.green()) +
                            std::abs(pixel.blue() - link.blue()) < 120) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            return right - left;
        };
        const int before = inkWidth();
        // The comparison relies on the titles in the interface file being wider than this one.
        button->setText(QStringLiteral("OK"));
        EXPECT_LT(inkWidth(), before);
    }
}

TEST(HoverButtons, AFlatButtonIsAButtonForKeyboardAndAccessibility) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new TVKMouseHoverFlatCellButton(&window);
    button->setText(QStringLiteral("Continue"));
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    ASSERT_TRUE(activate(&window));
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    button->setFocus();
    // Focus is only given in an active window and may arrive late, so the key waits for it.
    ASSERT_TRUE(test::waitFor([&] { return button->hasFocus(); }, test::WaitLimitMs));
    // Sends press and release; a button clicks when Space is released, so one full stroke makes
    // one click.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
}

} // namespace
