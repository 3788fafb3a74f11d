// The collection row and its controller: the selection gate (tiles that refuse mouse selection,
// the delegate's veto), one selection shared by the row and its list, activation by Return, Enter and double click, the initial-selection mark,
// the warning popover beside a tile, keeping the selected tile in place while tiles come and go,
// change reports, and tiles drawn by the row's item delegate until one is selected, under the mouse
// or asked for, and drawn again once it no longer is.
#include "controls/ITVKCollectionViewItem.h"
#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewArrayController.h"
#include "controls/TVKCollectionViewController.h"
#include "controls/TVKCollectionViewControllerDelegate.h"
#include "controls/TVKCollectionViewItem.h"
#include "controls/TVKDeviceWarningMessageViewController.h"
#include "controls/TVKPopover.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// A tile with a warning button; refuses mouse selection when its device is "busy".
class DeviceTile : public TVKCollectionViewItem, public ITVKCollectionViewItem {
public:
    explicit DeviceTile(const TVKCollectionWrapperPtr &device) {
        auto *view = new QWidget;
        auto *layout = new QVBoxLayout(view);
        warningButton = new QPushButton(QStringLiteral("!"));
        layout->addWidget(warningButton, 0, Qt::AlignRight | Qt::AlignTop);
        setView(view);
        setRepresentedObject(device);
    }
    bool canSelectItem() const override {
        return !representedObject()->valueForKey(QStringLiteral("busy")).toBool();
    }
    QPushButton *warningButton = nullptr;
};

struct RowDelegate : TVKCollectionViewControllerDelegate {
    TVKCollectionViewItem *collectionViewControllerViewItemForObject(TVKCollectionViewController *,
                                                                     const TVKCollectionWrapperPtr &object) override {
        return new DeviceTile(object);
    }
    bool collectionViewControllerShouldSelectObject(TVKCollectionViewController *,
                                                    const TVKCollectionWrapperPtr &object) override {
        return !object->valueForKey(QStringLiteral("locked")).toBool();
    }
    void collectionViewControllerDidSelectObject(TVKCollectionViewController *) override { events << "activate"; }
    void collectionViewControllerDidChangeVisibleObjects(TVKCollectionViewController *) override { ++changes; }
    void collectionViewControllerDidHandleDoubleClick(TVKCollectionViewController *) override { events << "double"; }
    QStringList events;
    int changes = 0;
};

std::shared_ptr<QObject> rowDevice(const QString &name, bool busy = false, bool locked = false) {
    auto object = std::make_shared<QObject>();
    object->setObjectName(name);
    object->setProperty("humanReadableName", name);
    object->setProperty("busy", busy);
    object->setProperty("locked", locked);
    return object;
}

class CollectionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller.setDelegate(&delegate);
        controller.setSortDescriptors({{QStringLiteral("humanReadableName"), true, true}});
        window.resize(3 * TVKCollectionView::TileWidth, 200);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller.view());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    }
    TVKCollectionView *row() const { return controller.collectionView(); }
    DeviceTile *tile(quint64 index) const { return static_cast<DeviceTile *>(row()->itemAtIndex(index)); }
    void click(quint64 index) {
        row()->scrollToX(std::min<int>(int(index) * TVKCollectionView::TileWidth,
                                       row()->horizontalScrollBar()->maximum()));
        QTest::mouseClick(tile(index)->view(), Qt::LeftButton, {}, QPoint(20, 150));
    }

    RowDelegate delegate;
    TVKCollectionViewController controller;
    QWidget window;
};

// A row that spreads its tiles gives each an equal share of its width while they all fit (frames,
// the tile views, the hit test and a click all follow the shares, and nothing scrolls); once they
// no longer fit, every tile is TileWidth wide again and the row scrolls. A row that does not
// spread keeps TileWidth.
TEST_F(CollectionViewTest, SpreadTilesShareTheRowWhileTheyFit) {
    constexpr int W = TVKCollectionView::TileWidth;
    window.resize(3 * W + 90, 200); // three tiles fit, with 90 pixels to share
    ASSERT_TRUE(test::waitFor([&] { return row()->viewport()->width() == 3 * W + 90; }));
    controller.addObjects({rowDevice("a"), rowDevice("b"), rowDevice("c")}, false);
    ASSERT_EQ(row()->count(), 3u);
    EXPECT_EQ(row()->tileWidth(), W);
    EXPECT_EQ(row()->frameForItemAtIndex(2).left(), 2 * W);

    row()->setSpreadsTiles(true);
    const int share = W + 30;
    EXPECT_EQ(row()->tileWidth(), share);
    for (quint64 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row()->frameForItemAtIndex(i),
                  QRect(int(i) * share, 0, share, row()->viewport()->height()));
        EXPECT_EQ(tile(i)->view()->geometry().left(), int(i) * share);
        EXPECT_EQ(tile(i)->view()->width(), share);
    }
    EXPECT_EQ(row()->horizontalScrollBar()->maximum(), 0);
    // The last pixels of the second share belong to the second tile (at TileWidth, to the third).
    EXPECT_EQ(row()->indexAtViewportPoint(QPoint(2 * share - 5, 50)), 1u);
    QTest::mouseClick(row()->viewport(), Qt::LeftButton, {}, QPoint(2 * share - 5, 150));
    EXPECT_EQ(controller.selectionIndex(), 1u);

    // A fourth tile does not fit: TileWidth again, and the row scrolls.
    controller.addObjects({rowDevice("d")}, false);
    ASSERT_EQ(row()->count(), 4u);
    EXPECT_EQ(row()->tileWidth(), W);
    EXPECT_EQ(row()->frameForItemAtIndex(3).left(), 3 * W);
    EXPECT_GT(row()->horizontalScrollBar()->maximum(), 0);
    // A wider window fits the four again.
    window.resize(4 * W + 40, 200);
    ASSERT_TRUE(test::waitFor([&] { return row()->tileWidth() == W + 10; }));
    EXPECT_EQ(tile(3)->view()->geometry().left(), 3 * (W + 10) - row()->scrollX());
    EXPECT_EQ(row()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(CollectionViewTest, SelectionGate) {
    controller.addObjects({rowDevice("a"), rowDevice("b busy", true), rowDevice("c locked", false, true), rowDevice("d")}, false);
    ASSERT_EQ(row()->count(), 4u);

    click(0);
    EXPECT_EQ(controller.selectionIndex(), 0u);
    EXPECT_TRUE(tile(0)->isSelected());
    click(1); // the tile refuses a mouse selection
    EXPECT_EQ(controller.selectionIndex(), 0u);
    click(2); // the delegate refuses
    EXPECT_EQ(controller.selectionIndex(), 0u);

    // The keyboard and the program may select the busy tile, never the locked one.
    row()->setFocus();
    QTest::keyClick(row(), Qt::Key_Right);
    EXPECT_EQ(controller.selectionIndex(), 1u);
    QTest::keyClick(row(), Qt::Key_Right);
    EXPECT_EQ(controller.selectionIndex(), 1u);
    controller.setSelectionIndex(0);
    controller.setSelectionIndex(1);
    EXPECT_EQ(controller.selectionIndex(), 1u);
    EXPECT_EQ(controller.selectedObject()->objectName(), "b busy");
    EXPECT_EQ(controller.selectedItem(), tile(1));
    controller.setSelectionIndex(2);
    EXPECT_EQ(controller.selectionIndex(), 1u);
    EXPECT_EQ(controller.items().size(), 4);
}

TEST_F(CollectionViewTest, RowAndListShareOneSelection) {
    controller.addObjects({rowDevice("a"), rowDevice("b"), rowDevice("c"), rowDevice("d")}, false);
    QItemSelectionModel *selection = row()->selectionModel();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection, controller.itemsCollection()->selectionModel());
    QSignalSpy announced(&controller, &TVKCollectionViewController::selectionIndexChanged);

    // Selected through Qt's selection model (as any item-view code or an assistive tool does):
    // the list's selected object, the tile and the announcement follow.
    selection->select(row()->content()->index(2, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(controller.selectionIndex(), 2u);
    EXPECT_EQ(controller.selectedObject()->objectName(), "c");
    EXPECT_TRUE(tile(2)->isSelected());
    EXPECT_GE(announced.size(), 1);

    // Selected through the list: the row shows it.
    controller.itemsCollection()->setSelectionIndexes({1});
    EXPECT_EQ(row()->selectionIndexes(), (QList<quint64>{1}));
    EXPECT_TRUE(tile(1)->isSelected());
    EXPECT_FALSE(tile(2)->isSelected());

    // The selected object moves with a change and leaves with its removal, in both at once.
    controller.addObject(rowDevice("0"), false); // sorted first
    EXPECT_EQ(controller.selectionIndex(), 2u);
    EXPECT_EQ(row()->selectionIndexes(), (QList<quint64>{2}));
    controller.removeObjectsPassingTest([](const QObject &o) { return o.objectName() == "b"; });
    EXPECT_EQ(controller.selectionIndex(), TVKNotFoundIndex);
    EXPECT_TRUE(row()->selectionIndexes().isEmpty());
    EXPECT_EQ(controller.selectedObject(), nullptr);
    for (TVKCollectionViewItem *each : controller.items())
        EXPECT_FALSE(each->isSelected());
}

TEST_F(CollectionViewTest, ActivationAndTheInitialMark) {
    controller.addObjects({rowDevice("a"), rowDevice("b"), rowDevice("c")}, false);
    controller.applyInitialSelection(TVKNotFoundIndex);
    EXPECT_EQ(controller.selectionIndex(), TVKNotFoundIndex);
    EXPECT_FALSE(row()->isCurrentSelectionInitial());

    controller.applyInitialSelection(1);
    EXPECT_EQ(controller.selectionIndex(), 1u);
    EXPECT_TRUE(row()->isCurrentSelectionInitial());
    click(1); // the same tile: still the program's choice
    EXPECT_TRUE(row()->isCurrentSelectionInitial());

    row()->setFocus();
    QTest::keyClick(row(), Qt::Key_Return);
    QTest::keyClick(row(), Qt::Key_Enter);
    EXPECT_EQ(delegate.events, (QStringList{"activate", "activate"}));
    EXPECT_EQ(controller.selectionIndex(), 1u) << "activation does not move the selection";
    EXPECT_TRUE(row()->isCurrentSelectionInitial());

    QTest::keyClick(row(), Qt::Key_Left);
    EXPECT_EQ(controller.selectionIndex(), 0u);
    EXPECT_FALSE(row()->isCurrentSelectionInitial()) << "the user changed the selection";

    QTest::mouseDClick(tile(2)->view(), Qt::LeftButton, {}, QPoint(20, 150));
    EXPECT_EQ(delegate.events.last(), "double");
    EXPECT_EQ(controller.selectionIndex(), 2u);
}

TEST_F(CollectionViewTest, WarningPopoverTogglesMovesAndClosesOnScroll) {
    controller.addObjects({rowDevice("a"), rowDevice("b"), rowDevice("c"), rowDevice("d"), rowDevice("e")}, false);
    const QVariantMap warning{{TVKCollectionView::SetupWarningTitleKey, "Low ink"},
                              {TVKCollectionView::SetupWarningDescriptionKey, "Replace the black cartridge."}};
    for (quint64 i = 0; i < 3; ++i)
        QObject::connect(tile(i)->warningButton, &QPushButton::clicked, row(),
                         [this, i, warning] { row()->displayWarningInfo(warning, tile(i)->warningButton); });

    QTest::mouseClick(tile(0)->warningButton, Qt::LeftButton);
    ASSERT_TRUE(row()->warningPopover() && row()->warningPopover()->isShown());
    EXPECT_EQ(row()->warningContent()->warningTitle(), "Low ink");
    EXPECT_EQ(row()->warningContent()->warningDescription(), "Replace the black cartridge.");
    EXPECT_EQ(row()->warningPopoverSender(), tile(0)->warningButton);

    QTest::mouseClick(tile(0)->warningButton, Qt::LeftButton); // the same button closes it
    EXPECT_FALSE(row()->warningPopover()->isShown());
    EXPECT_EQ(row()->warningPopoverSender(), nullptr);

    QTest::mouseClick(tile(0)->warningButton, Qt::LeftButton);
    QTest::mouseClick(tile(1)->warningButton, Qt::LeftButton); // another tile's: moves there
    EXPECT_TRUE(row()->warningPopover()->isShown());
    EXPECT_EQ(row()->warningPopoverSender(), tile(1)->warningButton);

    row()->horizontalScrollBar()->setValue(100);
    EXPECT_EQ(row()->warningPopover(), nullptr) << "scrolling closes and drops the warning";
    EXPECT_EQ(row()->warningPopoverSender(), nullptr);
}

TEST_F(CollectionViewTest, SelectedTileKeepsItsPlace) {
    constexpr int W = TVKCollectionView::TileWidth;
    QList<std::shared_ptr<QObject>> devices;
    for (const char *name : {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"})
        devices << rowDevice(name);
    controller.addObjects(devices, false);
    row()->scrollToX(2 * W);
    click(3); // the user's choice, the middle tile of the view
    ASSERT_EQ(controller.selectionIndex(), 3u);
    const int offsetBefore = row()->frameForItemAtIndex(3).x() - row()->scrollX();

    controller.addObject(rowDevice("k")); // sorted first; 8 shown: applied at once
    ASSERT_EQ(controller.selectionIndex(), 4u);
    EXPECT_EQ(row()->frameForItemAtIndex(4).x() - row()->scrollX(), offsetBefore);
    EXPECT_FALSE(controller.displayedObjects()[4]->isAnimationAllowed());

    // The program's initial choice that still fits after moving right: no scrolling.
    row()->scrollToX(0);
    controller.applyInitialSelection(0);
    controller.addObject(rowDevice("j"));
    EXPECT_EQ(controller.selectionIndex(), 1u);
    EXPECT_EQ(row()->scrollX(), 0);

    // ... and one that would leave the view keeps its place like the user's choice.
    controller.applyInitialSelection(2);
    controller.addObjects({rowDevice("h"), rowDevice("i")}, false);
    EXPECT_EQ(controller.selectionIndex(), 4u);
    EXPECT_EQ(row()->frameForItemAtIndex(4).x() - row()->scrollX(), 2 * W);
}

TEST_F(CollectionViewTest, AllTilesFittingKeepTheScrollPositionAndChangesAreReported) {
    controller.addObject(rowDevice("b"));
    controller.addObject(rowDevice("c"), false);
    controller.setSelectionIndex(1);
    const int changes = delegate.changes;
    controller.addObject(rowDevice("a"), false);
    EXPECT_EQ(row()->scrollX(), 0);
    EXPECT_EQ(controller.selectedObject()->objectName(), "c");
    EXPECT_EQ(delegate.changes, changes + 1);
    controller.setSortDescriptors({{QStringLiteral("humanReadableName"), false, false}});
    EXPECT_EQ(delegate.changes, changes + 2) << "a sort change is a change of the shown list";
    EXPECT_EQ(controller.displayedObjects().first()->wrappedObject()->objectName(), "c");
    controller.setFilterPredicate([](const TVKCollectionObjectWrapperRepresentation &w) {
        return w.wrappedObject()->objectName() != "a";
    });
    EXPECT_EQ(delegate.changes, changes + 3);
    EXPECT_EQ(row()->count(), 2u);
}

// A screen that draws its plain tiles through an item delegate: each device (its row's text)
// filled in its own colour, reaching 10 pixels left of its frame, which the row's clip must cut
// off; every drawing counted. The screen counts its made tiles.
struct ColourTileDelegate : QStyledItemDelegate {
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QString name = index.data(Qt::DisplayRole).toString();
        drawn << name;
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus))
            odd << name; // a plain tile is drawn as neither
        painter->fillRect(option.rect.adjusted(-10, 0, 0, 0), colourOf(name));
    }
    static QColor colourOf(const QString &name) { return name.back().digitValue() % 2 ? Qt::green : Qt::blue; }
    mutable QStringList drawn;
    mutable QStringList odd;
};
struct CountingRowDelegate : RowDelegate {
    TVKCollectionViewItem *collectionViewControllerViewItemForObject(TVKCollectionViewController *controller,
                                                                     const TVKCollectionWrapperPtr &object) override {
        ++made;
        return RowDelegate::collectionViewControllerViewItemForObject(controller, object);
    }
    int made = 0;
};

TEST_F(CollectionViewTest, DrawnTilesAreMadeOnlyWhenSelectedUnderTheMouseOrAskedFor) {
    constexpr int W = TVKCollectionView::TileWidth;
    CountingRowDelegate counting;
    ColourTileDelegate drawing;
    controller.setDelegate(&counting);
    controller.setItemDelegate(&drawing);
    // The mouse away from the row: no tile is under it.
    QCursor::setPos(window.mapToGlobal(QPoint(0, window.height() + 100)));
    QList<std::shared_ptr<QObject>> devices;
    for (int i = 0; i < 10; ++i)
        devices << rowDevice(QStringLiteral("d%1").arg(i), i == 2);
    controller.addObjects(devices, false);
    ASSERT_EQ(row()->count(), 10u);
    QWidget *viewport = row()->viewport();
    const auto shot = [viewport] { return viewport->grab().toImage(); };
    ASSERT_EQ(controller.selectionIndex(), TVKNotFoundIndex);

    // Half a tile scrolled: four tiles in view, all drawn in their frames, none made.
    row()->scrollToX(W / 2);
    drawing.drawn.clear();
    QImage image = shot();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(W / 2 + 5, 5), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(W / 2 + W - 5, 5), QColor(Qt::green)); // d2 drew only in its frame
    EXPECT_EQ(image.pixelColor(W / 2 + W + 5, 5), QColor(Qt::blue));
    EXPECT_EQ(drawing.drawn, (QStringList{"d0", "d1", "d2", "d3"}));
    EXPECT_EQ(counting.made, 0);
    for (quint64 i = 0; i < row()->count(); ++i)
        EXPECT_EQ(row()->madeItemAtIndex(i), nullptr) << i;

    // The mouse over d1: its tile is made in its frame and no longer drawn.
    const QPointF over1(W + 10, 50);
    QMouseEvent move(QEvent::MouseMove, over1, viewport->mapToGlobal(over1), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    ASSERT_NE(row()->madeItemAtIndex(1), nullptr);
    EXPECT_TRUE(row()->madeItemAtIndex(1)->view()->isVisible());
    EXPECT_EQ(row()->madeItemAtIndex(1)->view()->geometry(), QRect(W / 2, 0, W, viewport->height()));
    EXPECT_EQ(counting.made, 1);
    drawing.drawn.clear();
    image = shot();
    EXPECT_NE(image.pixelColor(W / 2 + W - 5, 5), QColor(Qt::green));
    EXPECT_EQ(drawing.drawn, (QStringList{"d0", "d2", "d3"}));

    // A click on a drawn tile selects it through the gate; the selected tile is a made one.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(3 * W - W / 2 + 20, 150));
    EXPECT_EQ(controller.selectionIndex(), 3u);
    ASSERT_NE(row()->madeItemAtIndex(3), nullptr);
    EXPECT_TRUE(row()->madeItemAtIndex(3)->isSelected());
    EXPECT_TRUE(row()->madeItemAtIndex(3)->view()->isVisible());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(2 * W - W / 2 + 20, 150)); // d2 is busy
    EXPECT_EQ(controller.selectionIndex(), 3u);

    // The keyboard moves the selection to a tile out of view: made, selected and scrolled in.
    row()->setFocus();
    QTest::keyClick(row(), Qt::Key_Right);
    ASSERT_EQ(controller.selectionIndex(), 4u);
    ASSERT_NE(row()->madeItemAtIndex(4), nullptr);
    EXPECT_TRUE(row()->madeItemAtIndex(4)->isSelected());
    EXPECT_EQ(row()->madeItemAtIndex(3), nullptr) << "no longer selected nor under the mouse: drawn again";
    EXPECT_TRUE(row()->visibleDocumentRect().contains(row()->frameForItemAtIndex(4)));

    // Asked for, a tile is made; a change of the list keeps the made tiles with their objects: the
    // selected one and the one asked for move one place on, nothing is made again.
    TVKCollectionViewItem *asked = row()->itemAtIndex(8);
    TVKCollectionViewItem *selected = row()->madeItemAtIndex(4);
    ASSERT_NE(asked, nullptr);
    const int madeBefore = counting.made;
    controller.addObject(rowDevice("c0"), false); // sorted first
    ASSERT_EQ(controller.selectionIndex(), 5u);
    EXPECT_EQ(row()->madeItemAtIndex(5), selected);
    EXPECT_TRUE(selected->isSelected());
    EXPECT_EQ(row()->madeItemAtIndex(9), asked);
    EXPECT_EQ(row()->madeItemAtIndex(8), nullptr);
    EXPECT_EQ(counting.made, madeBefore);
    EXPECT_TRUE(drawing.odd.isEmpty()) << drawing.odd.join(',').toStdString();

    // Without its item delegate the row makes every tile in view.
    controller.setItemDelegate(nullptr);
    row()->scrollToX(0);
    for (quint64 i = 0; i < 3; ++i)
        EXPECT_NE(row()->madeItemAtIndex(i), nullptr) << i;
    controller.setDelegate(&delegate);
}

// A long row costs what it draws: a tile made because it was under the mouse or selected is
// dropped (and drawn again) once it no longer is, unless it holds the focus or was asked for.
TEST_F(CollectionViewTest, TilesMadeForTheMouseOrTheSelectionAreDroppedWhenNoLongerNeeded) {
    constexpr int W = TVKCollectionView::TileWidth;
    CountingRowDelegate counting;
    ColourTileDelegate drawing;
    controller.setDelegate(&counting);
    controller.setItemDelegate(&drawing);
    QCursor::setPos(window.mapToGlobal(QPoint(0, window.height() + 100)));
    QList<std::shared_ptr<QObject>> devices;
    for (int i = 0; i < 60; ++i)
        devices << rowDevice(QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')));
    controller.addObjects(devices, false);
    ASSERT_EQ(row()->count(), 60u);
    QWidget *viewport = row()->viewport();
    const auto madeTiles = [this] {
        QList<quint64> made;
        for (quint64 i = 0; i < row()->count(); ++i)
            if (row()->madeItemAtIndex(i))
                made << i;
        return made;
    };
    const auto moveTo = [viewport](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };

    // The mouse passes over every tile, page by page: only the tile under it is made.
    QPointer<TVKCollectionViewItem> passed;
    for (int page = 0; page < 20; ++page) {
        row()->scrollToX(page * 3 * W);
        for (int t = 0; t < 3; ++t) {
            moveTo(QPointF(t * W + 100, 50));
            const quint64 under = quint64(page * 3 + t);
            ASSERT_EQ(madeTiles(), QList<quint64>{under});
            if (!passed)
                passed = row()->madeItemAtIndex(under);
        }
    }
    EXPECT_EQ(counting.made, 60);
    QCoreApplication::processEvents(); // dropped tiles go once control is back in the event loop
    EXPECT_TRUE(passed.isNull()) << "a dropped tile is deleted";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_TRUE(madeTiles().isEmpty());
    // The tile the mouse left is drawn again in its colour.
    const QImage image = viewport->grab().toImage();
    EXPECT_EQ(image.pixelColor(2 * W + 5, 5), ColourTileDelegate::colourOf(QStringLiteral("d59")));
    EXPECT_EQ(image.pixelColor(W + 5, 5), ColourTileDelegate::colourOf(QStringLiteral("d58")));

    // The keyboard passes the selection along the row: only the selected tile stays made.
    row()->scrollToX(0);
    row()->setFocus();
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(row(), Qt::Key_Right);
    ASSERT_EQ(controller.selectionIndex(), 39u);
    EXPECT_EQ(madeTiles(), QList<quint64>{39});
    EXPECT_TRUE(row()->madeItemAtIndex(39)->isSelected());

    // A tile asked for stays; so does one holding the focus, until the focus leaves it.
    TVKCollectionViewItem *asked = row()->itemAtIndex(10);
    ASSERT_NE(asked, nullptr);
    window.activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &window; }, test::WaitLimitMs));
    auto *focused = static_cast<DeviceTile *>(row()->madeItemAtIndex(39));
    focused->warningButton->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return focused->warningButton->hasFocus(); }, test::WaitLimitMs));
    row()->setSelectionIndexes({41});
    EXPECT_EQ(madeTiles(), (QList<quint64>{10, 39, 41})) << "the asked-for and the focused tile stay";
    row()->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return row()->hasFocus(); }, test::WaitLimitMs));
    moveTo(QPointF(100, 50)); // any change of what the row needs
    QList<quint64> expected{10, 41, row()->indexAtViewportPoint(QPoint(100, 50))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(madeTiles(), expected);
    EXPECT_EQ(row()->madeItemAtIndex(10), asked);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(madeTiles(), (QList<quint64>{10, 41}));
    EXPECT_TRUE(drawing.odd.isEmpty()) << drawing.odd.join(',').toStdString();
}

} // namespace
