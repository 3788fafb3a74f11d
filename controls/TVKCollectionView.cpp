/*
 * Shows a model's rows as a horizontal row of equally wide tiles of two kinds: plain ones painted
 * by the item delegate, and made ones, which are widgets kept in items_. While drawsPlainTiles()
 * holds, a tile is made when it is hovered, selected or asked for, and dropUnneededTiles turns it
 * back into a painted one. Input goes through setSelectionIndexes to the selection model, whose
 * changes come back through selectionChanged. layoutTiles creates, places and hides the widgets,
 * so hover, selection and scroll range have to be up to date before it runs.
 */
#include "controls/TVKCollectionView.h"

#include "controls/ITVKCollectionViewItem.h"
#include "controls/TVKAccessibility.h"
#include "controls/TVKCollectionViewArrayController.h"
#include "controls/TVKCollectionViewDataSource.h"
#include "controls/TVKCollectionViewDelegate.h"
#include "controls/TVKCollectionViewItem.h"
#include "controls/TVKDeviceWarningMessageViewController.h"
#include "controls/TVKPopover.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <algorithm>

namespace pravon {

namespace {

// True for the view itself or a widget inside it. Both tests are needed, because isAncestorOf does
// not count a widget as its own ancestor.
bool holdsFocus(const QWidget *view) {
    return view && (view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));
}

} // namespace

// Deletes the view only while it still sits in the viewport; a view that has been moved elsewhere
// is left to whoever holds it now.
void TVKCollectionView::TileDeleter::operator()(TVKCollectionViewItem *item) const {
    // The viewport owns a placed view; the row, which owns the viewport, drops it with its tile.
    if (QWidget *view = item->view(); view && viewport && view->parentWidget() == viewport)
        delete view;
    delete item;
}

TVKCollectionView::TVKCollectionView(QWidget *parent) : QAbstractScrollArea(parent) {
    TVKAccessibility::install();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    horizontalScrollBar()->setSingleStep(20);
    // A drawn tile is made once the mouse is over it.
    viewport()->setMouseTracking(true);
}

TVKCollectionView::~TVKCollectionView() {
    dropTiles();
    if (warningPopover_)
        warningPopover_->setDelegate(nullptr);
}

// Tears down what belongs to the old model before switching: the tiles hold indexes into it, and
// the row's own selection model was built for it. Passing null leaves an empty row without a
// selection model.
void TVKCollectionView::setContent(QAbstractItemModel *model) {
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    dropTiles();
    if (selectionModel_)
        disconnect(selectionModel_, nullptr, this, nullptr);
    selectionModel_ = nullptr;
    ownSelectionModel_.reset();
    model_ = model;
    if (model_) {
        // Slots run in the order they were connected, so the tiles and the scroll range are
        // already updated when the accessibility notifications further down are sent.
        connect(model_, &QAbstractItemModel::modelReset, this, &TVKCollectionView::contentReset);
        connect(model_, &QAbstractItemModel::rowsInserted, this, &TVKCollectionView::contentRowsChanged);
        connect(model_, &QAbstractItemModel::rowsRemoved, this, &TVKCollectionView::contentRowsChanged);
        connect(model_, &QAbstractItemModel::rowsMoved, this, &TVKCollectionView::contentRowsChanged);
        connect(model_, &QAbstractItemModel::layoutChanged, this, &TVKCollectionView::contentRowsChanged);
        connect(model_, &QAbstractItemModel::dataChanged, this, &TVKCollectionView::contentValuesChanged);
        // Structural changes for the accessible view: its items follow their rows.
        connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            TVKAccessibility::notifyRowsChanged(this, QAccessibleTableModelChangeEvent::RowsInserted, first, last);
        });
        connect(model_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            TVKAccessibility::notifyRowsChanged(this, QAccessibleTableModelChangeEvent::RowsRemoved, first, last);
        });
        connect(model_, &QAbstractItemModel::rowsMoved, this, [this] {
            TVKAccessibility::notifyRowsChanged(this, QAccessibleTableModelChangeEvent::ModelReset, 0, int(count()) - 1);
        });
        connect(model_, &QAbstractItemModel::layoutChanged, this, [this] {
            TVKAccessibility::notifyRowsChanged(this, QAccessibleTableModelChangeEvent::ModelReset, 0, int(count()) - 1);
        });
        connect(model_, &QAbstractItemModel::modelReset, this, [this] {
            TVKAccessibility::notifyRowsChanged(this, QAccessibleTableModelChangeEvent::ModelReset, 0, int(count()) - 1);
        });
    }
    setSelectionModel(nullptr);
    TVKAccessibility::notifyRowsChanged(this, QAccessibleTableModelChangeEvent::ModelReset, 0, int(count()) - 1);
    contentReset();
}

// Switches to a selection model given from outside, or to the row's own one when null is passed
// and there is a model. A selection model made for another item model is refused with false, since
// its indexes would not fit these rows.
bool TVKCollectionView::setSelectionModel(QItemSelectionModel *selection) {
    if (selection && selection->model() != model_)
        return false;
    if (selection && selection == selectionModel_)
        return true;
    if (selectionModel_)
        disconnect(selectionModel_, nullptr, this, nullptr);
    // Copied before the switch, because connecting to another selection model emits nothing. If
    // the two selections differ, selectionChanged is called by hand so that the tiles follow.
    const QItemSelection before = selectionModel_ ? selectionModel_->selection() : QItemSelection();
    selectionModel_ = selection;
    if (!selection && model_) {
        // An own selection model that already exists is reused, so passing null again keeps the
        // present selection.
        if (!ownSelectionModel_)
            ownSelectionModel_ = std::make_unique<QItemSelectionModel>(model_);
        selectionModel_ = ownSelectionModel_.get();
    } else {
        ownSelectionModel_.reset();
    }
    if (selectionModel_) {
        connect(selectionModel_, &QItemSelectionModel::selectionChanged, this, &TVKCollectionView::selectionChanged);
        if (selectionModel_->selection() != before)
            selectionChanged(selectionModel_->selection(), before);
    }
    return true;
}

void TVKCollectionView::setItemDelegate(QAbstractItemDelegate *delegate) {
    if (itemDelegate_ == delegate)
        return;
    if (itemDelegate_)
        disconnect(itemDelegate_, nullptr, this, nullptr);
    itemDelegate_ = delegate;
    if (delegate)
        // Without its delegate the row makes every tile in view again (once the delegate is gone).
        connect(delegate, &QObject::destroyed, this, [this] { layoutTiles(); viewport()->update(); },
                Qt::QueuedConnection);
    layoutTiles();
    viewport()->update();
}

// Returns the selected rows in ascending order, each once. Several selected columns of one row
// would otherwise list it repeatedly, and callers rely on first() and last() being the lowest and
// highest row.
QList<quint64> TVKCollectionView::selectionIndexes() const {
    QList<quint64> rows;
    if (!selectionModel_)
        return rows;
    for (const QModelIndex &index : selectionModel_->selectedIndexes())
        rows.append(quint64(index.row()));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

quint64 TVKCollectionView::count() const {
    return model_ ? quint64(model_->rowCount()) : 0;
}

void TVKCollectionView::setSpreadsTiles(bool spread) {
    if (spread == spreadsTiles_)
        return;
    spreadsTiles_ = spread;
    updateGeometries();
    layoutTiles();
    viewport()->update();
}

// Spreading applies only if the tiles fit at TileWidth, so a spread tile is never narrower than
// that. Three tiles that fit in a 400 wide viewport become 133 wide each, and the division leaves
// 1 pixel free at the right.
int TVKCollectionView::tileWidth() const {
    const quint64 tiles = count();
    const int width = viewport()->width();
    if (spreadsTiles_ && tiles > 0 && quint64(std::max(0, width)) >= tiles * quint64(TileWidth))
        return width / int(tiles);
    return TileWidth;
}

int TVKCollectionView::documentWidth() const {
    return int(count()) * tileWidth();
}

// In document coordinates: callers subtract scrollX() to get a place in the viewport.
QRect TVKCollectionView::frameForItemAtIndex(quint64 index) const {
    return QRect(int(index) * tileWidth(), 0, tileWidth(), viewport()->height());
}

QRect TVKCollectionView::visibleDocumentRect() const {
    return QRect(scrollX(), 0, viewport()->width(), viewport()->height());
}

int TVKCollectionView::scrollX() const {
    return horizontalScrollBar()->value();
}

// The bar clamps x to its range and reports only real changes, so layoutTiles is called here as
// well for a value that stays the same.
void TVKCollectionView::scrollToX(int x) {
    horizontalScrollBar()->setValue(x);
    layoutTiles();
}

// Makes the tile if needed, even outside the visible part, and returns null for an index past the
// end. The row keeps ownership of the result.
TVKCollectionViewItem *TVKCollectionView::itemAtIndex(quint64 index) {
    if (index >= count())
        return nullptr;
    if (!madeItemAtIndex(index))
        makeItem(index);
    for (MadeTile &tile : items_)
        if (tile.row.isValid() && quint64(tile.row.row()) == index) {
            // The mark stops dropUnneededTiles from taking back a tile the caller may still be
            // using. Changed values, a reset or the row's removal can still end it.
            tile.asked = true;
            return tile.item.get();
        }
    return nullptr;
}

quint64 TVKCollectionView::indexOfTileView(const QWidget *view) const {
    for (const MadeTile &tile : items_)
        if (view && tile.item->view() == view && tile.row.isValid())
            return quint64(tile.row.row());
    return TVKNotFoundIndex;
}

TVKCollectionViewItem *TVKCollectionView::madeItemAtIndex(quint64 index) const {
    for (const MadeTile &tile : items_)
        if (tile.row.isValid() && quint64(tile.row.row()) == index)
            return tile.item.get();
    return nullptr;
}

quint64 TVKCollectionView::indexAtViewportPoint(const QPoint &viewportPos) const {
    const int documentX = viewportPos.x() + scrollX();
    // The negative case is caught before dividing, because integer division rounds towards zero:
    // -5 / 100 is 0 and would name the first tile.
    if (documentX < 0 || viewportPos.y() < 0 || viewportPos.y() >= viewport()->height())
        return TVKNotFoundIndex;
    const quint64 row = quint64(documentX / tileWidth());
    return row < count() ? row : TVKNotFoundIndex;
}

// The model hands out a plain object pointer; shared_from_this turns it back into a shared owner,
// so the wrapper has to be held by a shared_ptr already. Gives null when the role holds no
// wrapper. The model must be set.
TVKCollectionWrapperPtr TVKCollectionView::wrapperAtIndex(quint64 index) const {
    auto *wrapperObject = qobject_cast<TVKCollectionObjectWrapperRepresentation *>(
        model_->data(model_->index(int(index), 0), TVKCollectionViewArrayController::WrapperRole).value<QObject *>());
    return wrapperObject ? wrapperObject->shared_from_this() : nullptr;
}

// Without plain drawing nothing else would show the tile, so then each one needs a widget. This
// reads hovered_ and the selection, which is why both are updated before layoutTiles asks.
bool TVKCollectionView::needsMadeItem(quint64 index) const {
    return (hovered_.isValid() && quint64(hovered_.row()) == index) || selectionIndexes().contains(index) ||
           !drawsPlainTiles();
}

// Asks the data source for a tile and falls back to a text label when there is no data source, no
// wrapper or no item returned. The new tile is added to items_, which owns it, so the returned
// pointer is only borrowed. Callers check beforehand that the row has no made tile and that the
// index is in range.
TVKCollectionViewItem *TVKCollectionView::makeItem(quint64 index) {
    TVKCollectionWrapperPtr wrapper = wrapperAtIndex(index);
    TVKCollectionViewItem *item = nullptr;
    if (dataSource_ && wrapper)
        item = dataSource_->collectionViewViewItemForObject(this, wrapper);
    if (!item) {
        // The name comes from outside (a device's own name): shown as plain text, never as markup.
        auto *label = new QLabel(viewport()); // in place before its text: see TVKAccessibility
        label->setTextFormat(Qt::PlainText);
        label->setText(model_->data(model_->index(int(index), 0), Qt::DisplayRole).toString());
        label->setAlignment(Qt::AlignCenter);
        item = new TVKCollectionViewItem(label);
        item->setRepresentedObject(wrapper);
    }
    // An item without a view gets an empty widget, so that there is something to place.
    if (!item->view())
        item->setView(new QWidget);
    item->view()->setParent(viewport());
    // Hidden until layoutTiles gives it a geometry; a tile made outside the visible part stays
    // hidden.
    item->view()->hide();
    item->setSelected(selectionIndexes().contains(index));
    // A persistent index moves with its row when others are inserted or removed before it, and
    // turns invalid when the row itself goes.
    items_.push_back({QPersistentModelIndex(model_->index(int(index), 0)), TilePtr(item, TileDeleter{viewport()})});
    ++madeItemCount_;
    return item;
}

void TVKCollectionView::dropTiles() {
    items_.clear();
}

void TVKCollectionView::contentReset() {
    dropTiles();
    contentRowsChanged();
}

void TVKCollectionView::contentRowsChanged() {
    // Tiles of removed rows go first, since layoutTiles works on the row number of each remaining
    // tile.
    std::erase_if(items_, [](const MadeTile &tile) { return !tile.row.isValid(); });
    // Another object may now be under the mouse.
    const quint64 hovered = viewport()->underMouse() ? indexAtViewportPoint(viewport()->mapFromGlobal(QCursor::pos()))
                                                     : TVKNotFoundIndex;
    hovered_ = hovered == TVKNotFoundIndex || !model_ ? QPersistentModelIndex()
                                                      : QPersistentModelIndex(model_->index(int(hovered), 0));
    updateGeometries();
    layoutTiles();
    viewport()->update();
}

// Handles changed values without a change of rows. The range is inclusive at both ends, and a
// model reporting an invalid index is ignored.
void TVKCollectionView::contentValuesChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight) {
    if (!model_ || !topLeft.isValid() || !bottomRight.isValid())
        return;
    const int first = topLeft.row();
    const int last = bottomRight.row();
    // A made tile that holds the keyboard focus shows the new values in its present widgets (a
    // new tile would lose the focus); the others are made again from the object on their next
    // showing or asking.
    std::vector<TilePtr> outdated;
    for (auto tile = items_.begin(); tile != items_.end();) {
        const int row = tile->row.row();
        if (row < first || row > last || holdsFocus(tile->item->view())) {
            if (row >= first && row <= last)
                tile->item->representedObjectValuesChanged();
            ++tile;
            continue;
        }
        // The tile leaves items_ before it is retired, so the layoutTiles call below finds no made
        // tile for the row and can make a fresh one.
        outdated.push_back(std::move(tile->item));
        tile = items_.erase(tile);
    }
    const bool retired = !outdated.empty();
    retireTiles(std::move(outdated));
    if (retired)
        layoutTiles();
    // Drawn tiles draw the new values.
    const int x = scrollX();
    // Moves the changed rows into viewport coordinates: rows 2 to 3 at 100 wide, scrolled by 50,
    // give a rectangle starting at 150 and 200 wide.
    viewport()->update(
        QRect(first * tileWidth() - x, 0, (last - first + 1) * tileWidth(), viewport()->height()));
    for (int row = first; row <= last; ++row)
        TVKAccessibility::notifyChild(this, row, QAccessible::NameChanged);
}

// Takes over tiles that have already been removed from items_ and lets them go later. A warning
// popover anchored to one of them is closed first, because its anchor is about to disappear.
void TVKCollectionView::retireTiles(std::vector<TilePtr> tiles) {
    for (TilePtr &item : tiles) {
        if (QWidget *view = item->view()) {
            if (warningPopoverSender_ && (warningPopoverSender_ == view || view->isAncestorOf(warningPopoverSender_)))
                hideAdditionalViews();
            view->hide();
            // Dropped once control is back in the event loop (the change may come from the
            // tile's own event handling); until then out of the viewport, so that the tile is its
            // view's one owner should the row go first.
            view->setParent(nullptr);
        }
        // release() takes the tile away from its TilePtr, so TileDeleter does not run and the
        // deletion waits for the event loop.
        item.release()->deleteLater();
    }
}

// Turns made tiles back into painted ones. A tile stays if it was asked for, is hovered or
// selected, holds the focus or anchors the warning popover. Without plain drawing it does nothing,
// since no painted tile could take the place of a dropped one.
void TVKCollectionView::dropUnneededTiles() {
    if (!drawsPlainTiles())
        return;
    const QList<quint64> selected = selectionIndexes();
    std::vector<TilePtr> unneeded;
    const int x = scrollX();
    for (auto tile = items_.begin(); tile != items_.end();) {
        QWidget *view = tile->item->view();
        const bool needed = tile->asked || !tile->row.isValid() || tile->row == hovered_ ||
                            selected.contains(quint64(tile->row.row())) || holdsFocus(view) ||
                            (view && warningPopoverSender_ &&
                             (warningPopoverSender_ == view || view->isAncestorOf(warningPopoverSender_)));
        if (needed) {
            ++tile;
            continue;
        }
        // Marks the tile's area for repainting while its row can still be read; paintEvent fills
        // it once the widget is gone.
        viewport()->update(frameForItemAtIndex(quint64(tile->row.row())).translated(-x, 0));
        unneeded.push_back(std::move(tile->item));
        tile = items_.erase(tile);
    }
    retireTiles(std::move(unneeded));
}

void TVKCollectionView::updateGeometries() {
    QScrollBar *bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    // Ten tiles of 100 in a 350 wide viewport give a range of 0 to 650; tiles that all fit give 0
    // to 0.
    bar->setRange(0, std::max(0, documentWidth() - viewport()->width()));
}

// Works in two passes: made tiles outside the visible range are hidden, then the rows inside it
// are made where needed, placed and shown. Rows that need no widget are left to paintEvent.
void TVKCollectionView::layoutTiles() {
    const quint64 total = count();
    const int x = scrollX();
    const int width = viewport()->width();
    const int height = viewport()->height();
    quint64 first = quint64(std::max(0, x / tileWidth()));
    // The last visible pixel is x + width - 1. Scrolled by 100 in a 300 wide viewport with 100
    // wide tiles, that is 399, so row 3 is the last one and row 4, starting at 400, stays out. The
    // test for 0 keeps total - 1 from wrapping round.
    quint64 last =
        total == 0 ? 0 : std::min<quint64>(total - 1, quint64(std::max(0, (x + width - 1) / tileWidth())));
    for (MadeTile &tile : items_) {
        // An invalid index has row -1, which becomes a huge unsigned number and therefore counts
        // as out of view.
        const quint64 index = quint64(tile.row.row());
        if (total != 0 && index >= first && index <= last)
            continue;
        QWidget *view = tile.item->view();
        // A tile that holds the keyboard focus stays shown (outside the viewport, clipped) so
        // that the focus stays with it while changes move it out of view and back.
        if (holdsFocus(view))
            view->setGeometry(int(index) * tileWidth() - x, 0, tileWidth(), height);
        else if (view)
            view->hide();
    }
    if (total == 0)
        return;
    for (quint64 i = first; i <= last; ++i) {
        TVKCollectionViewItem *item = madeItemAtIndex(i);
        if (!item && needsMadeItem(i))
            item = makeItem(i);
        if (!item || !item->view())
            continue; // drawn by paintEvent (or its view was taken away)
        item->view()->setGeometry(int(i) * tileWidth() - x, 0, tileWidth(), height);
        item->view()->show();
    }
}

// Paints the plain tiles that touch the area to be redrawn. Rows with a made tile are skipped, as
// their widgets draw themselves.
void TVKCollectionView::paintEvent(QPaintEvent *event) {
    if (!drawsPlainTiles() || count() == 0)
        return;
    const int x = scrollX();
    const int height = viewport()->height();
    const QRect dirty = event->rect();
    const quint64 first = quint64(std::max(0, (dirty.left() + x) / tileWidth()));
    const quint64 last =
        std::min<quint64>(count() - 1, quint64(std::max(0, (dirty.right() + x) / tileWidth())));
    // A scroll area's paint events are meant for its viewport, so the painter has to be opened on
    // that and not on the row.
    QPainter painter(viewport());
    // A plain tile: enabled (and active with its window), never selected, under the mouse or
    // focused, since those tiles are made ones. Picture above, text centred and wrapped.
    QStyleOptionViewItem option;
    option.initFrom(this);
    // initFrom copies the state of the whole row; without this, a focused row would paint each
    // plain tile as focused.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Selected);
    option.widget = this;
    option.font = font();
    option.decorationPosition = QStyleOptionViewItem::Top;
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignCenter;
    option.features = QStyleOptionViewItem::WrapText;
    for (quint64 i = first; i <= last; ++i) {
        if (madeItemAtIndex(i))
            continue;
        option.rect = QRect(int(i) * tileWidth() - x, 0, tileWidth(), height);
        painter.save();
        // Keeps a delegate that paints beyond its rectangle from spilling into the neighbouring
        // tiles.
        painter.setClipRect(option.rect);
        itemDelegate_->paint(&painter, option, model_->index(int(i), 0));
        painter.restore();
    }
}

void TVKCollectionView::setHoveredIndex(quint64 index) {
    const quint64 current = hovered_.isValid() ? quint64(hovered_.row()) : TVKNotFoundIndex;
    if (index == current)
        return;
    // Stored before layoutTiles runs, because needsMadeItem looks at it to decide that this tile
    // has to become a widget.
    hovered_ = index == TVKNotFoundIndex || !model_ ? QPersistentModelIndex()
                                                    : QPersistentModelIndex(model_->index(int(index), 0));
    if (index != TVKNotFoundIndex && !madeItemAtIndex(index) && drawsPlainTiles()) {
        layoutTiles();
        viewport()->update(frameForItemAtIndex(index).translated(-scrollX(), 0));
    }
    // The tile the mouse left is drawn again (unless it is still needed).
    dropUnneededTiles();
}

void TVKCollectionView::mouseMoveEvent(QMouseEvent *event) {
    // The hover stays where it is while a button is held down, so dragging across the row makes no
    // tiles.
    if (event->buttons() == Qt::NoButton)
        setHoveredIndex(indexAtViewportPoint(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

bool TVKCollectionView::viewportEvent(QEvent *event) {
    // No move event follows once the mouse has left, so the hover is cleared here.
    if (event->type() == QEvent::Leave)
        setHoveredIndex(TVKNotFoundIndex);
    return QAbstractScrollArea::viewportEvent(event);
}

// Asks for permission before changing the selection. The highest requested index is the one put to
// the tile and the data source, and a refusal keeps the whole present selection and emits no
// signal. An empty request clears the selection without asking.
void TVKCollectionView::setSelectionIndexes(const QList<quint64> &requested) {
    if (!requested.isEmpty()) {
        const quint64 last = *std::max_element(requested.begin(), requested.end());
        // An index past the end has no tile to ask; applySelectionIndexes leaves it out later.
        if (last != TVKNotFoundIndex && last < count()) {
            TVKCollectionViewItem *tile = madeItemAtIndex(last);
            if (!tile)
                tile = makeItem(last); // not asked for: dropped again if it is refused
            bool refused = false;
            // Set by the mouse handlers only, so canSelectItem is not asked for keyboard or
            // programmatic changes. The data source below is asked in each case.
            if (checkItemsSelection_)
                if (auto *selectable = dynamic_cast<ITVKCollectionViewItem *>(tile); selectable && !selectable->canSelectItem())
                    refused = true;
            if (!refused && dataSource_ && tile && tile->representedObject() &&
                !dataSource_->collectionViewShouldSelectObject(this, tile->representedObject()))
                refused = true;
            if (refused) {
                applySelectionIndexes(selectionIndexes());
                dropUnneededTiles();
                return;
            }
        }
    }
    applySelectionIndexes(requested);
    // Reports the selection read back from the model, without out-of-range indexes, and is emitted
    // even when nothing changed.
    emit selectionIndexesChanged(selectionIndexes());
}

void TVKCollectionView::applySelectionIndexes(const QList<quint64> &indexes) {
    if (!selectionModel_)
        return;
    QItemSelection selection;
    // Out-of-range indexes are skipped one by one; if none is left, the selection is cleared.
    for (quint64 index : indexes)
        if (index < count())
            selection.select(model_->index(int(index), 0), model_->index(int(index), 0));
    if (selection != selectionModel_->selection())
        selectionModel_->select(selection, QItemSelectionModel::ClearAndSelect); // see selectionChanged
}

// The one place where tiles follow the selection, whether the change came from this row or from
// another user of a shared selection model.
void TVKCollectionView::selectionChanged(const QItemSelection &, const QItemSelection &) {
    // Also reached while rows are being removed (their selection goes first): the rows counted
    // here are still the model's.
    if (!model_ || !selectionModel_)
        return;
    const QList<quint64> selected = selectionIndexes();
    // NoUpdate moves the current index along without changing the selection, so this slot is not
    // triggered again.
    if (!selected.isEmpty())
        selectionModel_->setCurrentIndex(model_->index(int(selected.first()), 0), QItemSelectionModel::NoUpdate);
    for (MadeTile &tile : items_)
        tile.item->setSelected(tile.row.isValid() && selected.contains(quint64(tile.row.row())));
    if (!selected.isEmpty()) {
        TVKAccessibility::notifyChild(this, int(selected.first()), QAccessible::Selection);
        if (hasFocus())
            TVKAccessibility::notifyChild(this, int(selected.first()), QAccessible::Focus);
    }
    // A drawn tile that became selected is made now; one no longer selected is drawn again.
    if (drawsPlainTiles()) {
        dropUnneededTiles();
        layoutTiles();
    }
    viewport()->update();
}

// Shared by single and double clicks. A click beyond the last tile asks for an empty selection and
// so clears it.
void TVKCollectionView::handleMouseDown(const QPoint &viewportPos, int clickCount) {
    setFocus(Qt::MouseFocusReason);
    const bool wasInitial = currentSelectionInitial_;
    const QList<quint64> before = selectionIndexes();
    checkItemsSelection_ = true;
    const int documentX = viewportPos.x() + scrollX();
    const quint64 row = documentX >= 0 ? quint64(documentX / tileWidth()) : TVKNotFoundIndex;
    if (row < count())
        setSelectionIndexes({row});
    else
        setSelectionIndexes({});
    checkItemsSelection_ = false;
    // The flag stays set only while the selection is unchanged: a click on the tile already
    // selected keeps it, another tile clears it. Once cleared, it is not set again here.
    if (wasInitial)
        currentSelectionInitial_ = selectionIndexes() == before;
    // Runs after the selection has been dealt with, so the handler finds the state the click led
    // to.
    if (clickCount >= 2 && doubleClickHandler_)
        doubleClickHandler_();
}

void TVKCollectionView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    handleMouseDown(event->position().toPoint(), 1);
    event->accept();
}

void TVKCollectionView::mouseReleaseEvent(QMouseEvent *event) {
    checkItemsSelection_ = true;
    QAbstractScrollArea::mouseReleaseEvent(event);
    checkItemsSelection_ = false;
}

void TVKCollectionView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // Qt sends the second press of a double click as this event instead of a press, so the
    // selection is handled here as well.
    handleMouseDown(event->position().toPoint(), 2);
    event->accept();
}

void TVKCollectionView::keyPressEvent(QKeyEvent *event) {
    // Confirms the present selection through the delegate and leaves it unchanged.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (expandedDelegate_)
            expandedDelegate_->collectionViewDidSelectObject(this);
        return;
    }
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool wasInitial = currentSelectionInitial_;
    const QList<quint64> before = selectionIndexes();
    const quint64 total = count();
    if (total > 0) {
        const QList<quint64> selected = selectionIndexes();
        quint64 target;
        // With five tiles and rows 1 and 3 selected, Right goes to 4 and Left to 0. Without a
        // selection, Right starts at the first tile and Left at the last. Both stop at the ends;
        // the test for 0 also keeps the unsigned subtraction from wrapping.
        if (selected.isEmpty())
            target = event->key() == Qt::Key_Right ? 0 : total - 1;
        else if (event->key() == Qt::Key_Right)
            target = std::min(selected.last() + 1, total - 1);
        else
            target = selected.first() == 0 ? 0 : selected.first() - 1;
        setSelectionIndexes({target});
        // Read back instead of using target, because the data source may have refused the move.
        if (const QList<quint64> now = selectionIndexes(); !now.isEmpty()) {
            // Scrolls just far enough to show the whole tile. right() is the last pixel inside: a
            // tile covering 300 to 399 in a 350 wide viewport scrolls to 399 - 350 + 1 = 50.
            const QRect frame = frameForItemAtIndex(now.first());
            const QRect visible = visibleDocumentRect();
            if (frame.left() < visible.left())
                scrollToX(frame.left());
            else if (frame.right() > visible.right())
                scrollToX(frame.right() - visible.width() + 1);
        }
    }
    if (wasInitial)
        currentSelectionInitial_ = selectionIndexes() == before;
    event->accept();
}

void TVKCollectionView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The range comes before the layout, since a new width can move the scroll position and, with
    // spread tiles, change the tile width.
    updateGeometries();
    layoutTiles();
}

void TVKCollectionView::scrollContentsBy(int, int) {
    hideAdditionalViews();
    layoutTiles();
}

// A warning popover is tied to the place the row had, so it is dropped when the row gets another
// parent.
bool TVKCollectionView::event(QEvent *event) {
    const bool handled = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::ParentChange)
        hideAdditionalViews();
    return handled;
}

// Works as a toggle: a second call from the same sender closes the popover, while another sender
// moves it there with its own text. Without a sender the text is filled in but nothing is shown.
void TVKCollectionView::displayWarningInfo(const QVariantMap &info, QWidget *sender) {
    // Remembered before the field is cleared, as the comparison after closing still needs it.
    QPointer<QWidget> previous = warningPopoverSender_;
    warningPopoverSender_ = nullptr;
    if (warningPopover_ && warningPopover_->isShown()) {
        warningPopover_->close();
        if (sender == previous)
            return;
    }
    warningPopoverSender_ = sender;
    // Built on first use and kept for later warnings until hideAdditionalViews drops it.
    if (!warningPopover_) {
        warningPopover_ = std::make_unique<TVKPopover>();
        warningPopover_->setBehavior(TVKPopover::Behavior::SemiTransient);
        auto *content = new TVKDeviceWarningMessageViewController;
        warningPopover_->setContentViewController(content, content->view());
    }
    TVKDeviceWarningMessageViewController *content = warningContent();
    content->setWarningTitle(info.value(SetupWarningTitleKey).toString());
    content->setWarningDescription(info.value(SetupWarningDescriptionKey).toString());
    if (sender)
        warningPopover_->showRelativeToRect(sender->rect(), sender, Qt::RightEdge);
}

TVKDeviceWarningMessageViewController *TVKCollectionView::warningContent() const {
    return warningPopover_ ? qobject_cast<TVKDeviceWarningMessageViewController *>(warningPopover_->contentViewController())
                           : nullptr;
}

void TVKCollectionView::hideAdditionalViews() {
    if (warningPopover_) {
        if (warningPopover_->isShown())
            warningPopover_->close();
        // Dropped once control is back in the event loop: this may run from the popover's own
        // event handling.
        warningPopover_.release()->deleteLater();
    }
    warningPopoverSender_ = nullptr;
}

} // namespace pravon
