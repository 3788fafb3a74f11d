// Probe: plain tiles drawn by an item delegate stay drawn after the mouse has passed over them.
#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewController.h"
#include "controls/TVKDeviceTileObject.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;

// Scrolls through the whole row with the pointer passing over each tile, then counts the tiles
// that still have a made item. Items made for hovering must be given up again, or a long row would
// slowly fill with them.
TEST(ReviewHoverProbe, PassingTheMouseOverTheRowLeavesFewMadeTiles) {
    TVKCollectionViewController controller;
    QStyledItemDelegate stock;
    controller.setItemDelegate(&stock);
    QWidget window;
    // Exactly three tiles fit, so 20 pages of three cover all 60 devices; the last page starts at
    // tile 57.
    window.resize(3 * TVKCollectionView::TileWidth, 200);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller.view());
    QList<std::shared_ptr<QObject>> devices;
    for (int i = 0; i < 60; ++i) {
        auto d = std::make_shared<TVKDeviceTileObject>();
        d->setIdentifier(QString::number(i));
        // Zero-padded names, d00 to d59, sort in the same order as their numbers.
        d->setHumanReadableName(QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')));
        devices << d;
    }
    controller.addObjects(devices, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::WaitLimitMs));
    TVKCollectionView *row = controller.collectionView();
    const quint64 before = row->madeItemCount();
    for (int page = 0; page < 20; ++page) {
        row->scrollToX(page * 3 * TVKCollectionView::TileWidth);
        for (int t = 0; t < 3; ++t) {
            // The events go straight to the viewport, so the real pointer plays no part. The x of
            // t * TileWidth + 100 falls in the t-th visible tile.
            QMouseEvent move(QEvent::MouseMove, QPointF(t * TVKCollectionView::TileWidth + 100, 50),
                             row->viewport()->mapToGlobal(QPointF(t * TVKCollectionView::TileWidth + 100, 50)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(row->viewport(), &move);
        }
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row->viewport(), &leave);
    // Work queued by the leave event gets its turn before the count.
    QCoreApplication::processEvents();
    quint64 made = 0;
    for (quint64 i = 0; i < row->count(); ++i)
        made += row->madeItemAtIndex(i) != nullptr;
    std::printf("made before hover %llu, made tiles held after the mouse passed and left: %llu of %llu\n",
                (unsigned long long)before, (unsigned long long)made, (unsigned long long)row->count());
    // The bound leaves room for the few tiles in view but is far below the 60 passed over.
    EXPECT_LT(made, 10u);
}
