// The device row against a plain list view on the same work, on the offscreen platform: 200
// devices are added to a new row (at once, as when the row is already well filled) and the row
// is scrolled from end to end a page at a time, each page painted. The list view is a horizontal
// QListView over a string list of the same 200 names with the same item width, laid out at once
// and scrolled by pixels, so that it really paints every page. The row is measured twice: with a
// screen that draws its plain tiles (a tile is made only when selected, under the mouse or asked
// for), and with a screen that only makes tile widgets (every tile that comes into view is a
// label widget). Prints the time of each and the ratios row / list view; the first, the row as
// the screens use it, with its verdict against the goal (at most 2).
#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewController.h"
#include "controls/TVKCollectionViewControllerDelegate.h"
#include "controls/TVKCollectionViewItem.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace pravon;

namespace {

constexpr int DeviceCount = 200;
constexpr int RowWidth = 3 * TVKCollectionView::TileWidth;
constexpr int RowHeight = 180;

const QList<std::shared_ptr<QObject>> &devices() {
    static const QList<std::shared_ptr<QObject>> all = [] {
        QList<std::shared_ptr<QObject>> list;
        for (int i = 0; i < DeviceCount; ++i) {
            auto device = std::make_shared<QObject>();
            device->setProperty("humanReadableName", QStringLiteral("Printer %1").arg(i, 3, 10, QLatin1Char('0')));
            list << device;
        }
        return list;
    }();
    return all;
}

// A screen whose tiles are labels with the device's name.
struct LabelTiles : TVKCollectionViewControllerDelegate {
    TVKCollectionViewItem *collectionViewControllerViewItemForObject(TVKCollectionViewController *,
                                                                     const TVKCollectionWrapperPtr &object) override {
        auto *label = new QLabel(object->valueForKey(QStringLiteral("humanReadableName")).toString());
        label->setAlignment(Qt::AlignCenter);
        auto *item = new TVKCollectionViewItem(label);
        item->setRepresentedObject(object);
        return item;
    }
};

// The same screen's plain tiles drawn as the label shows them, by the row's item delegate.
struct LabelTileDrawer : QStyledItemDelegate {
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const auto *object = index.data(TVKCollectionViewArrayController::ObjectRole).value<QObject *>();
        painter->drawText(option.rect, Qt::AlignCenter, object->property("humanReadableName").toString());
    }
};

// Scrolls from the start to the end a page at a time, painting each page.
void scrollThrough(QAbstractScrollArea &area) {
    QScrollBar *bar = area.horizontalScrollBar();
    for (int x = 0;; x += area.viewport()->width()) {
        bar->setValue(std::min(x, bar->maximum()));
        area.viewport()->repaint();
        if (x >= bar->maximum())
            break;
    }
}

void runCollectionRow(benchmark::State &state, TVKCollectionViewControllerDelegate &tiles,
                      QAbstractItemDelegate *drawer = nullptr) {
    for (auto _ : state) {
        TVKCollectionViewController row;
        row.setDelegate(&tiles);
        row.setItemDelegate(drawer);
        row.view()->resize(RowWidth, RowHeight);
        row.view()->show();
        row.addObjects(devices(), false);
        scrollThrough(*row.collectionView());
        benchmark::DoNotOptimize(row.collectionView()->count());
    }
}

void BM_CollectionRow(benchmark::State &state) {
    LabelTiles tiles;
    LabelTileDrawer drawer;
    runCollectionRow(state, tiles, &drawer);
}

void BM_CollectionRowWidgetTiles(benchmark::State &state) {
    LabelTiles tiles;
    runCollectionRow(state, tiles);
}

void BM_PlainListView(benchmark::State &state) {
    QStringList names;
    for (const auto &device : devices())
        names << device->property("humanReadableName").toString();
    for (auto _ : state) {
        QListView list;
        list.setFlow(QListView::LeftToRight);
        list.setWrapping(false);
        list.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        list.setUniformItemSizes(true);
        list.setGridSize(QSize(TVKCollectionView::TileWidth, RowHeight - 20));
        list.resize(RowWidth, RowHeight);
        list.show();
        QStringListModel model;
        model.setStringList(names);
        list.setModel(&model);
        // The view lays its items out later by itself; until then its scroll range is empty and
        // the loop below would paint one page only.
        list.doItemsLayout();
        scrollThrough(list);
        benchmark::DoNotOptimize(list.model()->rowCount());
    }
}

BENCHMARK(BM_CollectionRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionRowWidgetTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListView)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.times["BM_PlainListView"];
    const double row = reporter.times["BM_CollectionRow"];
    const double widgets = reporter.times["BM_CollectionRowWidgetTiles"];
    if (row > 0 && plain > 0)
        std::printf("200 devices added and scrolled, row / plain list view: %.2f (goal: at most 2): %s\n", row / plain,
                    row / plain <= 2 ? "goal met" : "goal not met");
    else
        std::printf("200 devices added and scrolled, row / plain list view: not measured (goal: at most 2): goal not met\n");
    if (widgets > 0 && plain > 0)
        std::printf("the same with a tile widget per device / plain list view: %.2f\n", widgets / plain);
    benchmark::Shutdown();
    return 0;
}
