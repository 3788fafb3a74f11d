// The styled pop-up and its list window, driven by keys and clicks: opening and closing, the
// list's keys, choosing by row (two items of one title stay apart), placement and height, and
// the colours by state.
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "controls/TVKScrollableMenuWindowController.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QScreen>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace pravon;

namespace {


// A window that records the keys that reach it.
class RecordingWindow : public QWidget {
public:
    QList<int> keys;

protected:
    // Qt offers a key press to the parent widget when the focused one ignores it, so an entry in
    // keys means that the pop-up let that key go. An empty list means that it used them all.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// popup, other and elsewhere are children of window and are deleted with it; the raw pointers here
// own nothing.
struct PopUp : ::testing::Test {
    RecordingWindow window;
    TVKQZStylePopUpButton *popup = nullptr;
    TVKQZStylePopUpButton *other = nullptr;
    QWidget *elsewhere = nullptr;

    void SetUp() override {
        window.setGeometry(100, 100, 400, 300);
        popup = new TVKQZStylePopUpButton(&window);
        popup->setGeometry(20, 20, 200, 30);
        // The item at index 1 has an empty title and is left out of the list, so rows and item
        // indexes differ after the first: rows 0, 1, 2, 3 stand for items 0, 2, 3, 4. The second
        // Germany is row 2 but item 3.
        popup->addItems({QStringLiteral("France"), QString(), QStringLiteral("Germany"), QStringLiteral("Germany"),
                         QStringLiteral("Italy")});
        popup->setCurrentIndex(0);
        other = new TVKQZStylePopUpButton(&window);
        other->setGeometry(20, 200, 200, 30);
        other->addItems({QStringLiteral("English"), QStringLiteral("Deutsch")});
        elsewhere = new QWidget(&window);
        // Lies to the right of the pop-up, which ends at x 220, and so also clear of the list,
        // which has the pop-up's width and hangs below it.
        elsewhere->setGeometry(250, 20, 100, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::WaitLimitMs));
        popup->setFocus();
        // hasFocus() is true only while the window is active, so the steps above first wait for
        // the window to be exposed and then for it to become active.
        ASSERT_TRUE(test::waitFor([&] { return popup->hasFocus(); }, test::WaitLimitMs));
    }

    TVKScrollableMenuWindowController *list() { return popup->menuWindowController(); }
    // Asks both the button's own state and the real window, so the two cannot drift apart
    // unnoticed.
    bool listShown() { return popup->isCustomMenuVisible() && list()->window()->isVisible(); }
    // Keys go to the pop-up even while the list is open: the button keeps the focus and works the
    // list from there.
    void key(int k) { QTest::keyClick(popup, Qt::Key(k)); }
};

TEST_F(PopUp, AClickOpensTheListBelowTheButtonAndASecondClickClosesIt) {
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(50, 15));
    ASSERT_TRUE(listShown());
    EXPECT_EQ(list()->titles(), (QStringList{"France", "Germany", "Germany", "Italy"})) << "no empty titles";
    EXPECT_EQ(list()->highlightedRow(), -1);
    EXPECT_TRUE(popup->cell()->com_qz_tarvik_isMenuVisible());
    QWidget *win = list()->window();
    EXPECT_EQ(win->width(), popup->width());
    // The list overlaps the button by 3 points: with a height of 30 its top is at 27 in the
    // button's coordinates.
    EXPECT_EQ(win->y(), popup->mapToGlobal(QPoint(0, popup->height())).y() - 3);
    EXPECT_EQ(win->x(), popup->mapToGlobal(QPoint(0, 0)).x());

    // This click lands on the button, not on the list. It must count once: if it closed the list
    // as a click outside and then also toggled the button, the list would be open again.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_FALSE(popup->isCustomMenuVisible());
    EXPECT_FALSE(win->isVisible());
    EXPECT_FALSE(popup->cell()->com_qz_tarvik_isMenuVisible());
}

TEST_F(PopUp, ArrowKeysMoveTheHighlightWithinTheListAndReturnChooses) {
    QSignalSpy activated(popup, &QComboBox::activated);
    key(Qt::Key_Down);
    ASSERT_TRUE(listShown()) << "the down arrow opens the list";
    // Opening highlights nothing, although item 0 is the current one.
    EXPECT_EQ(list()->highlightedRow(), -1);
    key(Qt::Key_Up);
    EXPECT_EQ(list()->highlightedRow(), 0) << "either arrow with none highlights row 0";
    key(Qt::Key_Up);
    EXPECT_EQ(list()->highlightedRow(), 0) << "up on row 0 keeps it";
    // From row 0 the six presses give 1, 2, 3, 3, 3, 3: the highlight stops at the end and does
    // not wrap round.
    for (int i = 0; i < 6; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(list()->highlightedRow(), 3) << "down on the last row keeps it";
    key(Qt::Key_Up);
    // Up has moved the highlight from 3 to 2. Tab must neither move it nor take the focus away
    // from the pop-up.
    key(Qt::Key_Tab);
    EXPECT_TRUE(listShown()) << "Tab is taken while the list is open";
    EXPECT_EQ(list()->highlightedRow(), 2);
    key(Qt::Key_Return);
    EXPECT_FALSE(popup->isCustomMenuVisible());
    // Row 2 is mapped back to item 3, past the item with the empty title. Looking the title up
    // instead would find item 2, the first Germany.
    EXPECT_EQ(popup->currentIndex(), 3) << "the second Germany, the row chosen";
    ASSERT_EQ(activated.count(), 1);
    // The signal carries the item index, not the row.
    EXPECT_EQ(activated.at(0).at(0).toInt(), 3);
    EXPECT_TRUE(window.keys.isEmpty()) << "the used keys go no further";
}

TEST_F(PopUp, SpaceOpensAndEscapeClosesWithoutChoosing) {
    key(Qt::Key_Space);
    ASSERT_TRUE(listShown());
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    EXPECT_FALSE(popup->isCustomMenuVisible());
    EXPECT_EQ(popup->currentIndex(), 0);
    EXPECT_TRUE(window.keys.isEmpty());
}

TEST_F(PopUp, ReturnWithoutAHighlightedRowClosesAndReachesTheWindow) {
    key(Qt::Key_Up);
    ASSERT_TRUE(listShown());
    QTest::keyClick(popup, Qt::Key_Down);
    // Down has highlighted row 0; -1 takes the highlight away again, so that Return finds nothing
    // to choose.
    list()->setHighlightedRow(-1);
    key(Qt::Key_Return);
    EXPECT_FALSE(popup->isCustomMenuVisible());
    EXPECT_EQ(popup->currentIndex(), 0);
    // Return closes the list but is not used up, so it goes on to the window. Up and Down were
    // used and do not appear.
    EXPECT_EQ(window.keys, QList<int>{Qt::Key_Return});
}

TEST_F(PopUp, AClickOnARowChoosesThatRow) {
    popup->performClick();
    ASSERT_TRUE(test::waitFor([&] { return listShown(); }, test::WaitLimitMs)) << "a programmatic click opens it";
    QListView *view = list()->tableView();
    // The rows' rectangles are read once the list window is on screen; the move and the click
    // below are aimed by them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list()->window(), test::WaitLimitMs));
    const QRect secondGermany = view->visualRect(view->model()->index(2, 0));
    ASSERT_TRUE(secondGermany.isValid());
    // The move is built by hand and sent straight to the viewport, the widget that gets a scroll
    // area's mouse events, so the highlight does not depend on where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, QPointF(secondGermany.center()), view->viewport()->mapToGlobal(QPointF(secondGermany.center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_EQ(list()->highlightedRow(), 2) << "the pointer highlights the row under it";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, secondGermany.center());
    EXPECT_FALSE(popup->isCustomMenuVisible());
    EXPECT_EQ(popup->currentIndex(), 3);
}

TEST_F(PopUp, AClickElsewhereInTheWindowOrAWheelEventCloses) {
    key(Qt::Key_Space);
    ASSERT_TRUE(listShown());
    // elsewhere is a plain widget that knows nothing of the pop-up, so the pop-up has to notice
    // events addressed to other widgets.
    QTest::mouseClick(elsewhere, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(popup->isCustomMenuVisible());

    key(Qt::Key_Space);
    ASSERT_TRUE(listShown());
    // An angle delta of 120 is one notch of a common mouse wheel; the negative sign turns it
    // towards the user.
    QWheelEvent wheel(QPointF(10, 10), elsewhere->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(elsewhere, &wheel);
    EXPECT_FALSE(popup->isCustomMenuVisible());
    EXPECT_EQ(popup->currentIndex(), 0);
}

TEST_F(PopUp, OpeningAnotherPopUpClosesTheFirst) {
    key(Qt::Key_Space);
    ASSERT_TRUE(listShown());
    // One click has to do both: close the first list and open the second.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_FALSE(popup->isCustomMenuVisible());
    EXPECT_TRUE(other->isCustomMenuVisible());
    // Also when the other opens without a click.
    other->dismissMenu();
    popup->presentMenu();
    // No mouse event passes here, so closing the first list cannot depend on seeing a click
    // outside it.
    other->presentMenu();
    EXPECT_FALSE(popup->isCustomMenuVisible());
    EXPECT_TRUE(other->isCustomMenuVisible());
    other->dismissMenu();
}

TEST_F(PopUp, ADisabledButtonNeitherOpensNorPassesKeysOn) {
    popup->setEnabled(false);
    popup->toggleCustomMenu();
    popup->presentMenu();
    EXPECT_FALSE(popup->isCustomMenuVisible());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // QWidget turns keys away while disabled, and Qt would then offer them to the parent. For
    // window.keys to stay empty the pop-up has to swallow the press itself.
    QApplication::sendEvent(popup, &down);
    EXPECT_FALSE(popup->isCustomMenuVisible());
    EXPECT_TRUE(window.keys.isEmpty());
}

TEST_F(PopUp, AButtonThatGoesClosesItsList) {
    key(Qt::Key_Space);
    ASSERT_TRUE(listShown());
    // Guarded because the list window may be deleted along with the button or merely hidden; the
    // check below accepts either.
    QPointer<QWidget> listWindow = list()->window();
    delete popup;
    // Deleting the button also took it out of window's children, so window will not delete it
    // again.
    popup = nullptr;
    EXPECT_TRUE(listWindow.isNull() || !listWindow->isVisible());
    // The keys are the window's again.
    QTest::keyClick(&window, Qt::Key_Down);
    // Anything the open list had set up to catch keys must have gone with the button, or this
    // press would not arrive.
    EXPECT_EQ(window.keys, QList<int>{Qt::Key_Down});
}

TEST(PopUpList, ManyTitlesScrollWithinAtMost210Points) {
    QWidget window;
    auto *popup = new TVKQZStylePopUpButton(&window);
    popup->setGeometry(10, 10, 200, 30);
    for (int i = 0; i < 40; ++i)
        popup->addItem(QStringLiteral("Country %1").arg(i));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    popup->presentMenu();
    QWidget *list = popup->menuWindowController()->window();
    // Forty rows of 30 points would need 1200, so the height is cut to the maximum and the rest is
    // reached by scrolling.
    EXPECT_EQ(list->height(), TVKScrollableMenuWindowController::MaximumContentHeight);
    QListView *view = popup->menuWindowController()->tableView();
    EXPECT_TRUE(test::waitFor([&] { return view->verticalScrollBar()->maximum() > 0; }, test::WaitLimitMs));
    // The highlighted row is scrolled into view.
    popup->menuWindowController()->setHighlightedRow(38);
    // Moves from row 38 to 39, the last one, which lies far below the part first shown.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(popup->menuWindowController()->handleKeyDown(&down));
    EXPECT_EQ(popup->menuWindowController()->highlightedRow(), 39);
    // Intersecting is enough: the row need not be fully visible.
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(view->model()->index(39, 0))));
    popup->dismissMenu();

    TVKQZStylePopUpButton few;
    few.resize(200, 30);
    few.addItems({QStringLiteral("A"), QStringLiteral("B")});
    few.menuWindowController()->updateMenuWithItems({QStringLiteral("A"), QStringLiteral("B")});
    // Two rows of 30 points and a border above and below; a short list is as high as its rows need
    // and is not stretched to the maximum.
    EXPECT_EQ(few.menuWindowController()->window()->height(), 2 * 30 + 2 * TVKScrollableMenuWindowController::BorderWidth);
    few.menuWindowController()->prepareForDisappearing();
}

TEST(PopUpCell, ColoursByState) {
    using State = TVKQZStylePopUpButtonCell::ControlState;
    struct Case {
        const char *name;
        // The table's flags follow this order: "disabled wins over invalid" reads enabled false,
        // focus false, invalid true, hover true, open false.
        bool enabled, focus, invalid, hover, open;
        QColor border, background, chevron, title;
    };
    const QColor white = controlColours().backgroundWhiteColor();
    const QColor blue = controlColours().popupCellTextColor();
    const QColor black = controlColours().primaryTextColor();
    // The rows fix the precedence: disabled beats invalid, invalid beats hover, open and focus,
    // and hover and open share one look that differs from plain in the border alone.
    const Case cases[] = {
        {"disabled wins over invalid", false, false, true, true, false, controlColours().disabledBackgroundColor(),
         controlColours().popupDisabledBackgroundColor(), controlColours().disabledBackgroundColor(), controlColours().popupDisabledTextColor()},
        {"invalid wins over hover and focus", true, true, true, true, true, controlColours().errorIndicationColor(), white,
         controlColours().errorIndicationColor(), controlColours().errorIndicationColor()},
        {"hovered", true, false, false, true, false, controlColours().backgroundGrayHoverColor(), white, blue, black},
        {"open", true, false, false, false, true, controlColours().backgroundGrayHoverColor(), white, blue, black},
        {"plain", true, false, false, false, false, controlColours().disabledBackgroundColor(), white, blue, black},
        {"disabled with focus", false, true, false, false, false, controlColours().disabledBackgroundColor(), white,
         controlColours().disabledBackgroundColor(), controlColours().popupDisabledTextColor()},
    };
    for (const Case &c : cases) {
        // A fresh cell for each case, so that no flag carries over from the one before.
        TVKQZStylePopUpButtonCell cell;
        cell.com_qz_tarvik_setHighlightedForInvalidValue(c.invalid);
        cell.setMouseInside(c.hover);
        cell.com_qz_tarvik_setMenuVisible(c.open);
        // Enabled, focus and the title colour are passed in with each call, while invalid, hover
        // and open are kept by the cell.
        State state;
        state.enabled = c.enabled;
        state.showsFirstResponder = c.focus;
        // This title colour comes back unchanged for the hovered, open and plain cases; disabled
        // and invalid replace it with their own.
        state.controlTitleColor = black;
        const auto got = cell.colorsFor(state);
        EXPECT_EQ(got.border, c.border) << c.name;
        EXPECT_EQ(got.background, c.background) << c.name;
        EXPECT_EQ(got.chevron, c.chevron) << c.name;
        EXPECT_EQ(got.title, c.title) << c.name;
    }
}

TEST(PopUpCell, APlaceholderIsBlueAndAChosenValueBlack) {
    TVKQZStylePopUpButton popup;
    popup.addItems({QStringLiteral("Deutsch"), QStringLiteral("English")});
    // With -1 no item is current, so the title is taken from the placeholder.
    popup.setCurrentIndex(-1);
    popup.setNullPlaceholder(QStringLiteral("Select Language..."));
    // Compared with the table's entry rather than a fixed text, so the check holds in whatever
    // language the table gives.
    EXPECT_EQ(popup.currentTitle(), TVKQZStylePopUpButton::localizedPlaceholders().value("Select Language..."));
    EXPECT_EQ(popup.com_qz_tarvik_titleColor(), controlColours().popupCellTextColor());
    popup.setCurrentIndex(1);
    EXPECT_EQ(popup.currentTitle(), QStringLiteral("English"));
    EXPECT_EQ(popup.com_qz_tarvik_titleColor(), controlColours().primaryTextColor());
    popup.com_qz_kyto_setHighlightedForInvalidValue(true);
    EXPECT_TRUE(popup.cell()->com_qz_tarvik_isHighlightedForInvalidValue());
    // The qualified call skips the pop-up's own sizeHint(), so this compares with the plain combo
    // box: the pop-up asks for 12 points more.
    EXPECT_EQ(popup.sizeHint().width(), static_cast<QComboBox &>(popup).QComboBox::sizeHint().width() + 12);
}

} // namespace

namespace {

TEST(PopUpPlacement, TheListStaysWithinTheScreensAvailableArea) {
    // A 200 x 30 pop-up; a list of 212 points (210 of content and the border) on an 800 x 600 area.
    const QRect area(0, 0, 800, 600);
    struct PlacementCase {
        const char *name;
        QRect popup;
        QRect expected;
    };
    // Below, the list starts 3 points above the pop-up's bottom: 100 + 30 - 3 = 127. Above, it
    // ends 3 points under the pop-up's top: 560 + 3 - 212 = 351. For the pop-up 420 high, 600 -
    // 517 = 83 points are free below and 100 + 3 = 103 above, so it goes above, cut to 103. A list
    // reaching past an edge is shifted: 700 + 200 passes 800, so x becomes 600; for the pop-up at
    // 610, 401 + 212 passes 600, so y becomes 388.
    const PlacementCase placements[] = {
        {"room below: hangs below, 3 points up", QRect(100, 100, 200, 30), QRect(100, 127, 200, 212)},
        {"no room below: opens above", QRect(100, 560, 200, 30), QRect(100, 351, 200, 212)},
        {"little room either way: the larger side, cut", QRect(100, 100, 200, 420), QRect(100, 0, 200, 103)},
        {"past the right edge: moved in", QRect(700, 100, 200, 30), QRect(600, 127, 200, 212)},
        {"past the left edge: moved in", QRect(-50, 100, 200, 30), QRect(0, 127, 200, 212)},
        {"pop-up below the area: the list above it, moved up into the area", QRect(100, 610, 200, 30),
         QRect(100, 388, 200, 212)},
        {"pop-up above the area: the list below it, moved down into the area", QRect(100, -100, 200, 30),
         QRect(100, 0, 200, 212)},
    };
    for (const PlacementCase &c : placements) {
        SCOPED_TRACE(c.name);
        // The area is an argument, so the cases do not depend on the screen the test runs on.
        const QRect placed = TVKScrollableMenuWindowController::placeList(c.popup, 212, area);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(area.contains(placed));
    }
}

} // namespace

TEST_F(PopUp, TheOpenListOpensOnScreenAndClosesWhenItsWindowMovesOrGoesInactive) {
    // QRect::bottom() is the last line inside the rectangle, one less than top plus height, hence
    // the + 1 in the move below. The - 10 leaves ten points free under the window.
    const QRect available = popup->screen()->availableGeometry();
    // The window's bottom at the screen's bottom: the list opens above the pop-up, on screen.
    window.move(window.x(), available.bottom() - window.frameGeometry().height() + 1 - 10);
    // The pop-up ends 10 points above the window's lower edge, which leaves about 20 points of
    // screen below it, too few for four rows of 30.
    popup->move(20, window.height() - 40);
    ASSERT_TRUE(test::waitFor([&] { return !listShown(); }, test::WaitLimitMs));
    key(Qt::Key_Space);
    ASSERT_TRUE(test::waitFor([&] { return listShown(); }, test::WaitLimitMs));
    const QRect listGeometry(list()->window()->pos(), list()->window()->size());
    EXPECT_TRUE(available.contains(listGeometry)) << "list at y " << listGeometry.y() << " height "
                                                   << listGeometry.height();

    // This local window hides the fixture's pop-up of the same name for the rest of the test.
    QWidget other;
    other.setGeometry(available.left() + 500, available.top() + 50, 100, 100);
    struct CloseCase {
        const char *name;
        std::function<void()> act;
    };
    // The activation case stands last because it leaves the fixture's window inactive and the
    // other window on screen.
    const CloseCase closers[] = {
        {"window moves", [&] { window.move(window.pos() + QPoint(0, -30)); }},
        {"another window becomes active",
         [&] {
             other.show();
             other.activateWindow();
         }},
    };
    for (const CloseCase &c : closers) {
        SCOPED_TRACE(c.name);
        // The first round finds the list still open from the Space key; the next has to open it
        // again, since the round before closed it.
        if (!listShown())
            popup->presentMenu();
        ASSERT_TRUE(listShown());
        c.act();
        // Moves and activation may be reported by the window system with a delay, so the closing
        // is waited for.
        EXPECT_TRUE(test::waitFor([&] { return !listShown(); }, test::WaitLimitMs));
    }
}
