// Menu views: the item list and its monitors, keys taken application-wide while the menu has
// items (whatever widget has the focus), highlight movement that skips separators and status
// lines, choosing by keyboard and pointer, and presses that belong to other windows.
#include "controls/TVKCheckmarkAccessoryView.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKMenuItemSeparatorView.h"
#include "controls/TVKMenuItemView.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKMenuViewDelegate.h"
#include "controls/TVKMenuWindowController.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKStatusAccessoryView.h"
#include "controls/TVKStatusMenuItemView.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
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

// What is drawn in an area: its most frequent colour (the background) and the pixels that differ
// from it (the ink: text or image), with their darkest and lightest grey value.
struct Drawn {
    QColor background;
    int inkPixels = 0;
    int darkest = 255;
    int lightest = 0;
    bool inkIsGrey = true; // every ink pixel without colour
};

Drawn drawnIn(const QImage &image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    Drawn drawn;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            drawn.background = QColor::fromRgb(it.key());
        }
    const QColor bg = drawn.background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            if (std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) < 30)
                continue;
            ++drawn.inkPixels;
            const int grey = qGray(c.rgb());
            drawn.darkest = std::min(drawn.darkest, grey);
            drawn.lightest = std::max(drawn.lightest, grey);
            if (std::abs(c.red() - c.green()) > 12 || std::abs(c.green() - c.blue()) > 12)
                drawn.inkIsGrey = false;
        }
    return drawn;
}

// `view` drawn on a white window, `size` large; answers the picture of `area` (a child of view,
// or view itself).
QImage drawnOnWhite(QWidget *view, QSize size, QWidget *area) {
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::white);
    host.setPalette(palette);
    host.resize(size + QSize(20, 20));
    QWidget *oldParent = view->parentWidget();
    view->setParent(&host);
    view->setGeometry(QRect(QPoint(10, 10), size));
    view->show();
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host, test::WaitLimitMs));
    const QImage image = host.grab(QRect(area->mapTo(&host, QPoint(0, 0)), area->size())).toImage();
    view->setParent(oldParent);
    return image;
}

TEST(MenuItemViews, LabelColoursCheckmarkAndSpinnerAsDrawn) {
    const QColor highlight = TVKControlColorsCollection::sharedCollection().menuHighlightColor();
    auto item = TVKMenuItemView::itemView();
    item->setText(QStringLiteral("Home network"));
    const QSize itemSize(220, 24);
    // Plain: black text on the white menu.
    Drawn text = drawnIn(drawnOnWhite(item.get(), itemSize, item->label()));
    EXPECT_EQ(text.background, QColor(Qt::white));
    EXPECT_GT(text.inkPixels, 20);
    EXPECT_LE(text.darkest, 60) << "black text";
    EXPECT_TRUE(text.inkIsGrey);
    // Highlighted: white text on the highlight colour.
    item->setHighlighted(true);
    text = drawnIn(drawnOnWhite(item.get(), itemSize, item->label()));
    EXPECT_EQ(text.background, highlight) << "the highlight behind the text";
    EXPECT_GT(text.inkPixels, 20);
    EXPECT_GE(text.lightest, 235) << "white text";
    EXPECT_GE(text.darkest, qGray(highlight.rgb()) - 5) << "nothing darker than the highlight";
    item->setTopInset(7);
    EXPECT_EQ(item->topInset(), 7.0);

    // A status line: grey text; its spinner runs while it reloads.
    auto statusItem = TVKStatusMenuItemView::itemView();
    statusItem->setText(QStringLiteral("3 Networks Found"));
    text = drawnIn(drawnOnWhite(statusItem.get(), itemSize, statusItem->label()));
    EXPECT_EQ(text.background, QColor(Qt::white));
    EXPECT_GT(text.inkPixels, 20);
    EXPECT_NEAR(text.darkest, 128, 16) << "grey text";
    EXPECT_TRUE(text.inkIsGrey);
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

    // The check mark: nothing until selected, then grey on the menu and white on the highlight.
    TVKCheckmarkAccessoryView check;
    const auto drawnCheck = [&check](const QColor &behind) {
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, behind);
        host.setPalette(palette);
        host.resize(40, 40);
        check.setParent(&host);
        check.move(10, 10);
        check.show();
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host, test::WaitLimitMs));
        const Drawn drawn = drawnIn(host.grab(check.geometry()).toImage());
        check.setParent(nullptr);
        return drawn;
    };
    Drawn mark = drawnCheck(Qt::white);
    EXPECT_EQ(mark.inkPixels, 0) << "no mark while not selected";
    check.setSelected(true);
    mark = drawnCheck(Qt::white);
    EXPECT_GT(mark.inkPixels, 10);
    EXPECT_NEAR(mark.darkest, 110, 16) << "a grey mark";
    EXPECT_TRUE(mark.inkIsGrey);
    check.setHighlighted(true);
    mark = drawnCheck(highlight);
    EXPECT_GT(mark.inkPixels, 10);
    EXPECT_GE(mark.lightest, 235) << "a white mark on the highlight";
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
