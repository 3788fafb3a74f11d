// Probe: moving the highlight in an open styled pop-up's list tells a screen reader which row is
// highlighted, as a menu view's highlight does (the kit's update events are recorded, as the
// accessibility tree tests do; Qt's own list sends no focus event for a list that cannot take the
// focus).
#include "controls/TVKAccessibility.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "controls/TVKScrollableMenuWindowController.h"
#include "tests/support/EventLoopWait.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;

namespace {
QStringList *seen = nullptr;
void record(QAccessibleEvent *event) {
    QAccessibleInterface *iface = event->accessibleInterface();
    QString name = iface ? iface->text(QAccessible::Name) : QString();
    if (iface && event->child() >= 0)
        if (QAccessibleInterface *child = iface->child(event->child()))
            name += QStringLiteral(" / ") + child->text(QAccessible::Name);
    if (seen)
        *seen << QStringLiteral("%1 '%2'").arg(int(event->type()), 0, 16).arg(name);
}
} // namespace

TEST(ReviewPopUpA11yProbe, MovingTheHighlightInTheOpenListIsAnnounced) {
    QStringList events;
    seen = &events;
    TVKAccessibility::installEventObserver(record);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *popUp = new TVKQZStylePopUpButton;
    popUp->setAccessibleName(QStringLiteral("Paper size"));
    popUp->addItems({QStringLiteral("Letter"), QStringLiteral("A4"), QStringLiteral("Legal")});
    layout->addWidget(popUp);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    popUp->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitFor([&] { return popUp->hasFocus(); }, test::WaitLimitMs));
    QTest::keyClick(popUp, Qt::Key_Space);
    ASSERT_TRUE(test::waitFor([&] { return popUp->isCustomMenuVisible(); }, test::WaitLimitMs));
    events.clear();
    QTest::keyClick(popUp, Qt::Key_Down);
    QTest::keyClick(popUp, Qt::Key_Down);
    QCoreApplication::processEvents();
    std::printf("highlighted row %d; events while moving the highlight:\n%s\n",
                popUp->menuWindowController()->highlightedRow(), qPrintable(events.join('\n')));
    const bool told = !events.filter(QStringLiteral("A4")).isEmpty() || !events.filter(QStringLiteral("Legal")).isEmpty();
    TVKAccessibility::installEventObserver(nullptr);
    seen = nullptr;
    EXPECT_TRUE(told) << "no update event names the highlighted row";
}
