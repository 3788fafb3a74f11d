// The device row through changes of its list: the list model reports insertions, removals and
// moves (never a reset, checked by Qt's model tester), the row keeps the tiles that did not change
// together with their keyboard focus and the selection, and the device adapter's values reach the
// rows' texts and what the tiles show.
#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewArrayController.h"
#include "controls/TVKCollectionViewController.h"
#include "controls/TVKCollectionViewControllerDelegate.h"
#include "controls/TVKCollectionViewItem.h"
#include "controls/TVKDeviceTileObject.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/support/EventLoopWait.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

using namespace pravon;

namespace {

// A timer the test ticks by hand.
class ManualTickTimer : public ITVKRepeatingTimer {
public:
    explicit ManualTickTimer(std::function<void()> *tick) : tick_(tick) {}
    ~ManualTickTimer() override { invalidate(); }
    void start(std::chrono::milliseconds, std::function<void()> tick) override {
        running_ = true;
        *tick_ = std::move(tick);
    }
    void invalidate() override {
        if (running_)
            *tick_ = nullptr;
        running_ = false;
    }

private:
    std::function<void()> *tick_;
    bool running_ = false;
};

std::shared_ptr<TVKDeviceTileObject> tileDevice(const QString &name, const QString &location = {}) {
    auto device = std::make_shared<TVKDeviceTileObject>();
    device->setIdentifier(name);
    device->setHumanReadableName(name);
    device->setLocationDetails(location);
    device->setCanPrint(true);
    return device;
}

// A tile with a name label and a focusable warning button; counts how often each device's tile
// was made.
class CountingTile : public TVKCollectionViewItem {
public:
    explicit CountingTile(const TVKCollectionWrapperPtr &device) {
        auto *view = new QWidget;
        auto *layout = new QVBoxLayout(view);
        nameLabel = new QLabel(device->valueForKey(QStringLiteral("printerDescription")).toString());
        nameLabel->setTextFormat(Qt::PlainText);
        layout->addWidget(nameLabel);
        warningButton = new QPushButton(QStringLiteral("!"));
        layout->addWidget(warningButton, 0, Qt::AlignRight);
        setView(view);
        setRepresentedObject(device);
    }
    // Holding the focus, the tile shows new values in place.
    void representedObjectValuesChanged() override {
        nameLabel->setText(representedObject()->valueForKey(QStringLiteral("printerDescription")).toString());
    }
    QLabel *nameLabel = nullptr;
    QPushButton *warningButton = nullptr;
};

struct TileCountingDelegate : TVKCollectionViewControllerDelegate {
    TVKCollectionViewItem *collectionViewControllerViewItemForObject(TVKCollectionViewController *,
                                                                     const TVKCollectionWrapperPtr &object) override {
        ++made[object->valueForKey(QStringLiteral("humanReadableName")).toString()];
        return new CountingTile(object);
    }
    std::map<QString, int> made;
};

// The row alone in `window`, `tiles` tiles wide.
void placeRowInWindow(TVKCollectionViewController &controller, QWidget &window, int tiles) {
    window.resize(tiles * TVKCollectionView::TileWidth, 200);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller.view());
}

QStringList rowNames(const TVKCollectionViewController &controller) {
    QStringList names;
    for (const auto &w : controller.displayedObjects())
        names << w->valueForKey(QStringLiteral("humanReadableName")).toString();
    return names;
}

TEST(DeviceRowChanges, ListChangesAreInsertionsRemovalsAndMovesNeverResets) {
    std::function<void()> tick;
    TVKCollectionViewArrayController list([&] { return std::make_unique<ManualTickTimer>(&tick); });
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.setSortDescriptors({{QStringLiteral("humanReadableName"), true, true}});
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);

    const auto b = tileDevice("b"), d = tileDevice("d"), c = tileDevice("c");
    list.addObjects({b, d}, false); // into an empty list: one insertion of rows 0 to 1
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.last().at(1).toInt(), 0);
    EXPECT_EQ(inserted.last().at(2).toInt(), 1);
    list.addObject(c, false); // sorted between them: one insertion at row 1
    ASSERT_EQ(list.rowCount(), 3);
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted.last().at(1).toInt(), 1);
    EXPECT_EQ(inserted.last().at(2).toInt(), 1);
    list.selectObjectAtIndex(2); // d

    // Renaming and re-sorting moves rows; the selection follows its object.
    d->setHumanReadableName(QStringLiteral("a"));
    list.setSortDescriptors({{QStringLiteral("humanReadableName"), true, true}});
    EXPECT_GE(moved.size(), 1);
    EXPECT_EQ(list.selectedObject(), d);
    EXPECT_EQ(list.selectionIndex(), 0u);

    list.removeObjectsPassingTest([&](const QObject &o) { return &o == b.get(); });
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(list.selectedObject(), d);
    list.cancelAndRemoveAllObjects();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(resets.size(), 0) << "every change was reported as what it was";
}

TEST(DeviceRowChanges, ADeviceAdapterNamesItsRowAndReportsItsChanges) {
    TVKCollectionViewArrayController list;
    const auto device = tileDevice("Office printer", "Second floor");
    device->setDisplayIdentifier(QStringLiteral("(3F2A)"));
    list.addObject(device, false);
    const QModelIndex row = list.index(0, 0);
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QStringLiteral("Office printer (3F2A)\nSecond floor"));
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Office printer (3F2A), Second floor"));
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    device->setLocationDetails(QString());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), QStringLiteral("Office printer (3F2A)"));
    device->setLocationDetails(QString());
    EXPECT_EQ(changed.size(), 1) << "an equal value is no change";
}

TEST(DeviceRowChanges, TheRowsOwnTileShowsTheDevicesChangedValues) {
    // No delegate: the row's own tile shows the row's text.
    TVKCollectionViewController controller;
    const auto device = tileDevice("Office printer", "Second floor");
    controller.addObject(device, false);
    auto tileText = [&] {
        TVKCollectionViewItem *tile = controller.collectionView()->itemAtIndex(0);
        auto *label = tile ? qobject_cast<QLabel *>(tile->view()) : nullptr;
        return label ? label->text() : QStringLiteral("<no label>");
    };
    EXPECT_EQ(tileText(), QStringLiteral("Office printer\nSecond floor"));
    device->setLocationDetails(QString());
    device->setHumanReadableName(QStringLiteral("Lab printer"));
    EXPECT_EQ(tileText(), QStringLiteral("Lab printer"));
}

// Renames a shown device in a row of three, with its tile made (holding the focus or not) or
// drawn by an item delegate, and reads what the row shows for it.
struct NamingTileDrawer : QStyledItemDelegate {
    void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &index) const override {
        drawn << index.data(Qt::DisplayRole).toString();
    }
    mutable QStringList drawn;
};

TEST(DeviceRowChanges, ARenamedDeviceShowsItsNewNameOnItsTile) {
    enum class Tile { Made, MadeWithFocus, Drawn };
    struct Case {
        const char *name;
        Tile tile;
    };
    const Case cases[] = {
        {"made tile", Tile::Made},
        {"made tile holding the focus: refreshed in place", Tile::MadeWithFocus},
        {"drawn tile: drawn again", Tile::Drawn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TileCountingDelegate delegate;
        NamingTileDrawer drawer;
        TVKCollectionViewController controller;
        controller.setDelegate(&delegate);
        if (c.tile == Tile::Drawn)
            controller.setItemDelegate(&drawer);
        QWidget window;
        placeRowInWindow(controller, window, 3);
        const auto renamed = tileDevice(QStringLiteral("Office"));
        controller.addObjects({tileDevice(QStringLiteral("Lab")), renamed, tileDevice(QStringLiteral("Attic"))}, false);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
        window.activateWindow();
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &window; }, test::WaitLimitMs));
        TVKCollectionView *row = controller.collectionView();

        QPointer<CountingTile> before;
        if (c.tile == Tile::Drawn) {
            ASSERT_TRUE(test::waitFor([&] { return drawer.drawn.contains(QStringLiteral("Office")); }, test::WaitLimitMs));
            ASSERT_EQ(row->madeItemAtIndex(1), nullptr);
        } else {
            before = static_cast<CountingTile *>(row->madeItemAtIndex(1));
            ASSERT_FALSE(before.isNull());
            ASSERT_EQ(before->nameLabel->text(), QStringLiteral("Office"));
            if (c.tile == Tile::MadeWithFocus) {
                before->warningButton->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(test::waitFor([&] { return before->warningButton->hasFocus(); }, test::WaitLimitMs));
            }
        }
        drawer.drawn.clear();

        renamed->setHumanReadableName(QStringLiteral("Studio"));
        QCoreApplication::processEvents();

        switch (c.tile) {
        case Tile::Drawn:
            EXPECT_TRUE(test::waitFor([&] { return drawer.drawn.contains(QStringLiteral("Studio")); }, test::WaitLimitMs))
                << "the drawn tile was not drawn again: " << drawer.drawn.join(',').toStdString();
            EXPECT_EQ(row->madeItemAtIndex(1), nullptr) << "drawing again makes no tile";
            break;
        case Tile::Made: {
            auto *tile = static_cast<CountingTile *>(row->itemAtIndex(1));
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->nameLabel->text(), QStringLiteral("Studio"));
            EXPECT_TRUE(tile->view()->isVisible()) << "the new tile is shown in its place";
            EXPECT_EQ(tile->view()->geometry().left(), TVKCollectionView::TileWidth);
            EXPECT_TRUE(test::waitFor([&] { return before.isNull(); }, test::WaitLimitMs)) << "the old tile stayed";
            break;
        }
        case Tile::MadeWithFocus:
            ASSERT_FALSE(before.isNull());
            EXPECT_EQ(row->madeItemAtIndex(1), before.data()) << "a focused tile is kept";
            EXPECT_EQ(before->nameLabel->text(), QStringLiteral("Studio"));
            EXPECT_EQ(QApplication::focusWidget(), before->warningButton);
            break;
        }
        // The neighbours are untouched.
        if (c.tile != Tile::Drawn) {
            auto *first = static_cast<CountingTile *>(row->madeItemAtIndex(0));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->nameLabel->text(), QStringLiteral("Lab"));
            EXPECT_EQ(delegate.made[QStringLiteral("Lab")], 1);
        }
    }
}

TEST(DeviceRowChanges, AStockItemDelegateDrawsTheDevicesPictureOnItsPlainTile) {
    // The row's rows answer the device's picture as their decoration, so Qt's own delegate draws
    // it; a new picture is drawn again.
    TVKCollectionViewController controller;
    QStyledItemDelegate stock;
    controller.setItemDelegate(&stock);
    QWidget window;
    placeRowInWindow(controller, window, 2);
    const auto device = tileDevice(QStringLiteral("Office"));
    const auto picture = [](QColor colour) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    device->setPrinterImage(picture(Qt::red));
    controller.addObject(device, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    TVKCollectionView *row = controller.collectionView();
    ASSERT_EQ(row->madeItemAtIndex(0), nullptr) << "a plain tile is drawn, not made";
    const auto countInTile = [row](QColor colour) {
        const QImage shot = row->viewport()->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < std::min(shot.width(), TVKCollectionView::TileWidth); ++x)
                n += shot.pixelColor(x, y) == colour;
        return n;
    };
    EXPECT_GT(countInTile(Qt::red), 100) << "the picture was not drawn";
    device->setPrinterImage(picture(Qt::blue));
    EXPECT_TRUE(test::waitFor([&] { return countInTile(Qt::blue) > 100 && countInTile(Qt::red) == 0; }, test::WaitLimitMs))
        << "the new picture was not drawn";
}

TEST(DeviceRowChanges, TheFallbackTileShowsADeviceNameAsPlainText) {
    // No delegate: the row makes its own tile from the row's text. A device's name comes from the
    // network and may look like markup.
    TVKCollectionViewController controller;
    const QString name = QStringLiteral("<b>Lab</b> <img src=x>");
    controller.addObject(tileDevice(name), false);
    TVKCollectionViewItem *tile = controller.collectionView()->itemAtIndex(0);
    ASSERT_NE(tile, nullptr);
    auto *label = qobject_cast<QLabel *>(tile->view());
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(name))
        << "the name was laid out as markup";
}

TEST(DeviceRowChanges, DuringATrickleAFocusedTileKeepsItsFocusAndOnlyNewTilesAreMade) {
    // Tiles made by the screen as they come into view, or plain tiles drawn by an item delegate
    // (then only the selected tile is made).
    struct Case {
        const char *name;
        bool drawsPlainTiles;
        quint64 madeBelow;
    };
    const Case cases[] = {
        {"tiles made by the screen", false, 40},
        {"plain tiles drawn by an item delegate", true, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NamingTileDrawer drawer;
        std::function<void()> tick;
        TileCountingDelegate delegate;
        TVKCollectionViewController controller([&] { return std::make_unique<ManualTickTimer>(&tick); });
        controller.setDelegate(&delegate);
        if (c.drawsPlainTiles)
            controller.setItemDelegate(&drawer);
        controller.setSortDescriptors({{QStringLiteral("humanReadableName"), true, true}});
        QWidget window;
        placeRowInWindow(controller, window, 3);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
        window.activateWindow();
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &window; }, test::WaitLimitMs));
        // The mouse away from the row: no tile is made for being under it.
        QCursor::setPos(window.mapToGlobal(QPoint(0, window.height() + 100)));

        // The chosen device, then 199 more trickling in one by one in a scrambled order, many of them
        // sorted before it.
        const auto chosen = tileDevice(QStringLiteral("d100"));
        controller.addObject(chosen);
        controller.applyInitialSelection(0);
        auto *chosenTile = static_cast<CountingTile *>(controller.selectedItem());
        ASSERT_NE(chosenTile, nullptr);
        QPointer<QPushButton> focused = chosenTile->warningButton;
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::waitFor([&] { return focused->hasFocus(); }, test::WaitLimitMs));

        QList<std::shared_ptr<TVKDeviceTileObject>> devices;
        for (int i = 0; i < 200; ++i) {
            const int n = (i * 37) % 200;
            if (n != 100)
                devices << tileDevice(QStringLiteral("d%1").arg(n, 3, 10, QLatin1Char('0')));
        }
        for (const auto &device : devices) {
            controller.addObject(device);
            // The hand timer: every pending change is shown before the next arrives.
            while (tick && !controller.itemsCollection()->objectsToAdd().isEmpty()) {
                const auto step = tick; // the tick may stop its own timer
                step();
            }
            ASSERT_TRUE(controller.itemsCollection()->objectsToAdd().isEmpty());
            QCoreApplication::processEvents();
            ASSERT_FALSE(focused.isNull()) << "the focused tile was rebuilt";
            ASSERT_EQ(QApplication::focusWidget(), focused.data()) << "focus lost after " << rowNames(controller).size();
        }
        ASSERT_EQ(controller.displayedObjects().size(), 200);
        EXPECT_EQ(controller.selectedObject(), chosen);
        EXPECT_EQ(controller.selectedItem(), chosenTile) << "the selected tile is the one made first";
        for (const auto &[name, count] : delegate.made)
            EXPECT_EQ(count, 1) << name.toStdString() << " was made more than once";
        // Only tiles that came into view were made: the chosen one and its neighbours as they
        // arrived (or, drawn, hardly more than the chosen one).
        EXPECT_LT(controller.collectionView()->madeItemCount(), c.madeBelow);
        if (!c.drawsPlainTiles)
            test::writeScreenshot(&window, QStringLiteral("controls-device-row-trickle"));
    }
}

} // namespace
