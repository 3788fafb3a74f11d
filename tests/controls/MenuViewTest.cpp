// Menu views: the item list and its monitors, keys taken application-wide while the menu has
// items (whatever widget has the focus), highlight movement that skips separators and status
// lines, choosing by keyboard and pointer, and presses that belong to other windows.
#include "controls/TVKCheckmarkAccessoryView.h"
#include "controls/TVKMenuItemSeparatorView.h"
#include "controls/TVKMenuItemView.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKMenuViewDelegate.h"
#include "controls/TVKMenuWindowController.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKStatusAccessoryView.h"
#include "controls/TVKStatusMenuItemView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

class SelectableMenuItem : public TVKMenuItemView {
public:
    bool isSelectable() const override { return true; }
};

struct RecordingMenuDelegate : TVKMenuViewDelegate {
    void menuViewDidSelectItemAtIndex(TVKMenuView *, quint64 index) override { chosen.append(index); }
    QList<quint64> chosen;
};

void sendPointer(QWidget *widget, QEvent::Type type) {
    if (type == QEvent::Enter) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(widget, &enter);
        return;
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

// A window with a focused text field and, in a second window, a menu of: status line,
// separator, three items (0: plain, 1 and 2: selectable), separator.
class MenuViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto *layout = new QVBoxLayout(&fieldWindow);
        field = new QLineEdit;
        layout->addWidget(field);
        fieldWindow.show();
        field->setFocus();

        menu = TVKMenuView::menuView(&menuWindow);
        menu->setDelegate(&delegate);
        status = TVKStatusMenuItemView::itemView();
        status->setText("Status");
        plain = TVKMenuItemView::itemView();
        plain->setText("Plain");
        first = std::make_shared<SelectableMenuItem>();
        first->setText("First");
        second = std::make_shared<SelectableMenuItem>();
        second->setText("Second");
        items = TVKMenuItemList{status, TVKMenuItemSeparatorView::separatorWithHeight(10, Qt::gray), plain, first,
                                second, TVKMenuItemSeparatorView::separatorWithHeight(10, Qt::gray)};
        menu->setViewItems(items);
        menuWindow.resize(250, 200);
        menuWindow.show();
    }

    quint64 highlighted() const { return menu->highlightedItemIndex(); }

    QWidget fieldWindow;
    QWidget menuWindow;
    QLineEdit *field = nullptr;
    TVKMenuView *menu = nullptr;
    RecordingMenuDelegate delegate;
    std::shared_ptr<TVKStatusMenuItemView> status;
    std::shared_ptr<TVKMenuItemView> plain;
    std::shared_ptr<SelectableMenuItem> first, second;
    TVKMenuItemList items;
};

TEST_F(MenuViewTest, ItemListAndMonitors) {
    EXPECT_TRUE(menu->hasKeyDownMonitor());
    EXPECT_EQ(menu->stackedSubviews().size(), 6);
    EXPECT_EQ(first->parentWidget(), menu);

    menu->setViewItems(items); // the same list: nothing changes
    EXPECT_EQ(menu->stackedSubviews().size(), 6);

    sendPointer(plain.get(), QEvent::Enter);
    EXPECT_TRUE(menu->hasMouseDownMonitor());
    menu->setViewItems(std::nullopt);
    EXPECT_FALSE(menu->viewItems().has_value());
    EXPECT_TRUE(menu->stackedSubviews().isEmpty());
    EXPECT_FALSE(menu->hasKeyDownMonitor());
    EXPECT_FALSE(menu->hasMouseDownMonitor());
    EXPECT_EQ(first->parentWidget(), nullptr); // let go, still alive for its other owner
    EXPECT_EQ(highlighted(), TVKNotFoundIndex);

    menu->setViewItems(TVKMenuItemList{});
    EXPECT_FALSE(menu->hasKeyDownMonitor());
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), " ") << "an empty menu takes no key";
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(delegate.chosen.isEmpty());
}

TEST_F(MenuViewTest, ArrowKeysFromAnotherWindowMoveTheHighlightWithoutWrapping) {
    struct Step {
        Qt::Key key;
        quint64 expected;
    };
    // Down from nothing: the first highlightable item (the status line and separator are skipped);
    // down at the last stays; up walks back and stops at the first.
    const Step steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Down, 4}, {Qt::Key_Down, 4},
                          {Qt::Key_Up, 3},   {Qt::Key_Up, 2},   {Qt::Key_Up, 2}};
    for (const Step &step : steps) {
        QTest::keyClick(field, step.key);
        EXPECT_EQ(highlighted(), step.expected) << "after key " << step.key;
    }
    // Up with nothing highlighted: the last highlightable item.
    plain->setHighlighted(false);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(highlighted(), 4u);
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(MenuViewTest, ReturnEnterAndSpaceChoose) {
    // Nothing highlighted: the delegate hears the not-found index.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(delegate.chosen, QList<quint64>{TVKNotFoundIndex});

    // A plain item is told but not selected.
    menu->setHighlightedItemIndex(2);
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(delegate.chosen.last(), 2u);
    EXPECT_EQ(menu->selectedItemIndex(), TVKNotFoundIndex);

    // Selectable items: choosing one unselects the one before.
    menu->setHighlightedItemIndex(3);
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(delegate.chosen.last(), 3u);
    EXPECT_TRUE(first->isSelected());
    menu->setHighlightedItemIndex(4);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(first->isSelected());
    EXPECT_TRUE(second->isSelected());
    EXPECT_TRUE(field->text().isEmpty()) << "the keys were taken from the field";

    // Space passes to the field when the menu does not handle it.
    menu->setHandlesSpaceKey(false);
    const qsizetype before = delegate.chosen.size();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), " ");
    EXPECT_EQ(delegate.chosen.size(), before);
    // Other keys always pass.
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), " a");
}

TEST_F(MenuViewTest, HighlightAndSelectionIndexesIgnoreItemsThatCannotTakeThem) {
    menu->setHighlightedItemIndex(0); // status line
    menu->setHighlightedItemIndex(1); // separator
    menu->setHighlightedItemIndex(99);
    EXPECT_EQ(highlighted(), TVKNotFoundIndex);
    menu->setSelectedItemIndex(2); // plain item
    EXPECT_EQ(menu->selectedItemIndex(), TVKNotFoundIndex);
    menu->setSelectedItemIndex(4);
    EXPECT_EQ(menu->selectedView(), second.get());
}

TEST_F(MenuViewTest, PointerHighlightsAndPressesInThisWindowChoose) {
    menu->setHighlightedItemIndex(4); // keyboard highlight
    sendPointer(first.get(), QEvent::Enter);
    EXPECT_EQ(highlighted(), 3u) << "the pointer takes the highlight from every other item";
    EXPECT_FALSE(second->isHighlighted());

    // A press in another window passes (the field window gets it), one here chooses.
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(delegate.chosen.isEmpty());
    QTest::mousePress(first.get(), Qt::LeftButton);
    EXPECT_EQ(delegate.chosen, QList<quint64>{3});
    EXPECT_TRUE(first->isSelected());

    sendPointer(first.get(), QEvent::Leave);
    EXPECT_EQ(highlighted(), TVKNotFoundIndex);
    EXPECT_FALSE(menu->hasMouseDownMonitor());
    // Entering a status line highlights nothing and installs no monitor.
    sendPointer(status.get(), QEvent::Enter);
    EXPECT_FALSE(menu->hasMouseDownMonitor());
}

TEST(MenuItemViews, LabelColoursCheckmarkAndSpinner) {
    auto item = TVKMenuItemView::itemView();
    EXPECT_EQ(item->labelColor(), QColor(Qt::black));
    EXPECT_TRUE(item->gradientView()->isHidden());
    item->setHighlighted(true);
    EXPECT_EQ(item->labelColor(), QColor(Qt::white));
    EXPECT_FALSE(item->gradientView()->isHidden());
    item->setTopInset(7);
    EXPECT_EQ(item->topInset(), 7.0);

    auto statusItem = TVKStatusMenuItemView::itemView();
    EXPECT_EQ(statusItem->labelColor(), QColor(128, 128, 128));
    TVKProgressIndicator *spinner = statusItem->statusAccessory()->progressIndicator();
    statusItem->setReloading(true); // not shown yet: nothing runs
    EXPECT_TRUE(spinner->isHidden());
    QWidget window;
    statusItem->setParent(&window);
    window.show();
    EXPECT_FALSE(spinner->isHidden()) << "shown while reloading";
    statusItem->setReloading(false);
    EXPECT_TRUE(spinner->isHidden());
    statusItem->setParent(nullptr);

    TVKCheckmarkAccessoryView check;
    EXPECT_EQ(check.checkmarkImageName(), "CheckGrey");
    EXPECT_TRUE(check.imageView()->isHidden());
    check.setSelected(true);
    check.setHighlighted(true);
    EXPECT_EQ(check.checkmarkImageName(), "CheckWhite");
    EXPECT_FALSE(check.imageView()->isHidden());
    EXPECT_FALSE(check.checkmarkImage().isNull()) << "the image is a resource";
}

TEST(MenuWindow, HostsTheMenuInABorderedWhiteContainer) {
    auto *menu = TVKMenuView::menuView();
    TVKMenuWindowController controller(menu);
    QWidget *window = controller.window();
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(menu->window(), window);
    // What is drawn: a 1-point light grey border around a white container.
    window->resize(200, 60);
    QFrame *container = controller.menuViewContainer();
    container->resize(200, 60);
    const QImage drawn = container->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor border = drawn.pixelColor(0, drawn.height() / 2);
    EXPECT_LT(border.lightness(), 235) << "a border is drawn";
    EXPECT_GT(border.lightness(), 150) << "the border is light grey";
    EXPECT_EQ(border.red(), border.green());
    EXPECT_EQ(drawn.pixelColor(2, 2), QColor(Qt::white)) << "inside is white";
    EXPECT_TRUE(menu->handlesSpaceKey());
    TVKMenuView plainMenu;
    EXPECT_FALSE(plainMenu.handlesSpaceKey());
}

} // namespace
