// The device row through changes of its list: the list model reports insertions, removals and
// moves (never a reset, checked by Qt's model tester), the row keeps the tiles that did not change
// together with their keyboard focus and the selection, and the device adapter's values reach the
// rows' texts.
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
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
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
        auto *name = new QLabel(device->valueForKey(QStringLiteral("printerDescription")).toString());
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name);
        warningButton = new QPushButton(QStringLiteral("!"));
        layout->addWidget(warningButton, 0, Qt::AlignRight);
        setView(view);
        setRepresentedObject(device);
    }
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
    std::function<void()> tick;
    TileCountingDelegate delegate;
    TVKCollectionViewController controller([&] { return std::make_unique<ManualTickTimer>(&tick); });
    controller.setDelegate(&delegate);
    controller.setSortDescriptors({{QStringLiteral("humanReadableName"), true, true}});
    QWidget window;
    window.resize(3 * TVKCollectionView::TileWidth, 200);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller.view());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    window.activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &window; }, test::WaitLimitMs));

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
    // Only tiles that came into view were made: the chosen one and its neighbours as they arrived.
    EXPECT_LT(controller.collectionView()->madeItemCount(), 40u);
    test::writeScreenshot(&window, QStringLiteral("controls-device-row-trickle"));
}

} // namespace
