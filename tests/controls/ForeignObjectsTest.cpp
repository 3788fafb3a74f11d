// The kit's application-wide hooks see the events of every object of the application, the web
// engine's own items too, which are built without run-time type information: a press, a key or a
// focus change on such an object passes them by, and each hook still does its work (the popover
// closes on a press outside it, the menu chooses nothing). Under the undefined-behaviour
// sanitizer a hook that calls anything on the object first stops the test.
#include "controls/TVKMenuItemView.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKPopover.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "tests/controls/ForeignObject.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// A left press, a key and a focus change, as the application delivers them to the object.
void sendEventsTo(QObject *object) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(object, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(object, &release);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(object, &key);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(object, &focusIn);
}

class ChosenItems : public TVKMenuViewDelegate {
public:
    QList<quint64> chosen;
    void menuViewDidSelectItemAtIndex(TVKMenuView *, quint64 index) override { chosen << index; }
};

} // namespace

TEST(ForeignObjects, PassTheApplicationWideHooksBy) {
    QObject owner;
    QObject *foreign = makeForeignObject(&owner);

    // The semi-transient popover's monitor: a press outside it closes it.
    QWidget anchorWindow;
    anchorWindow.resize(200, 100);
    anchorWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchorWindow, WaitLimitMs));
    QLabel content(QStringLiteral("Network")); // the content belongs to the caller: it outlives the popover
    TVKPopover popover;
    popover.setBehavior(TVKPopover::Behavior::SemiTransient);
    popover.setAnimates(false);
    popover.setContentViewController(nullptr, &content);
    popover.showRelativeToRect(QRect(0, 0, 20, 20), &anchorWindow, Qt::BottomEdge);
    ASSERT_TRUE(popover.isShown());
    sendEventsTo(foreign);
    EXPECT_FALSE(popover.isShown()) << "a press outside the popover leaves it open";

    // The menu's monitors (keys, and presses while the pointer is over an item): nothing is
    // chosen by a press in another object.
    QWidget menuWindow;
    TVKMenuView *menu = TVKMenuView::menuView(&menuWindow);
    ChosenItems delegate;
    menu->setDelegate(&delegate);
    auto item = TVKMenuItemView::itemView();
    item->setText(QStringLiteral("Home network"));
    menu->setViewItems(TVKMenuItemList{item});
    menuWindow.resize(250, 100);
    menuWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menuWindow, WaitLimitMs));
    ASSERT_TRUE(menu->hasKeyDownMonitor());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), item->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(item.get(), &enter);
    ASSERT_TRUE(menu->hasMouseDownMonitor());
    sendEventsTo(foreign);
    EXPECT_TRUE(delegate.chosen.isEmpty());

    // The styled pop-up's filter while its list is open, and the focus recorder.
    QWidget popUpWindow;
    auto *popUp = new TVKQZStylePopUpButton(&popUpWindow);
    popUp->addItems({QStringLiteral("1 day"), QStringLiteral("1 week")});
    popUpWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popUpWindow, WaitLimitMs));
    popUp->presentMenu();
    ASSERT_TRUE(popUp->isCustomMenuVisible());
    sendEventsTo(foreign);
    EXPECT_EQ(popUp->currentIndex(), 0);
    popUp->dismissMenu();
}
