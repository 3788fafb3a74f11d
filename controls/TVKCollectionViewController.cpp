/*
 * Joins a list controller, which decides what is shown, to the row widget that shows it, and
 * passes the questions and events of both on to one delegate. Objects go into the list controller;
 * its update asks here for the displayable subset and for a scroll step, then changes its list and
 * runs the step with the new selection index. One selection model serves row and list, so an index
 * means the same in both. After construction the row is reached through collectionView(), which
 * answers null once the view is gone.
 */
#include "controls/TVKCollectionViewController.h"

#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewControllerDelegate.h"
#include "controls/TVKCollectionViewItem.h"
#include "ui_CollectionViewControllerView.h"

#include <QScrollBar>

namespace pravon {

namespace {

// Compares with isEqualTo rather than by pointer, so another wrapper that counts as equal is found
// too. Answers the first match, or -1; `wrapper` must not be null.
qsizetype collectionRowIndexOf(const QList<TVKCollectionWrapperPtr> &list, const TVKCollectionWrapperPtr &wrapper) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i]->isEqualTo(*wrapper))
            return i;
    return -1;
}

} // namespace

TVKCollectionViewController::TVKCollectionViewController(TVKRepeatingTimerFactory timerFactory, QObject *parent)
    : QObject(parent), ui_(std::make_unique<Ui::CollectionViewControllerView>()), view_(new QWidget),
      itemsCollection_(std::make_unique<TVKCollectionViewArrayController>(std::move(timerFactory))) {
    ui_->setupUi(view_);
    TVKCollectionView *row = ui_->collectionView;
    row->setCollectionDataSource(this);
    row->setExpandedDelegate(this);
    // As many whole tiles as fit in the view as designed.
    itemsCollection_->setMaximumWidth(quint64(std::max(0, view_->width() / TVKCollectionView::TileWidth)));
    itemsCollection_->setDelegate(this);
    connect(itemsCollection_.get(), &TVKCollectionViewArrayController::displayedObjectsChanged, this, [this] {
        emit displayedObjectsChanged();
        if (delegate_)
            delegate_->collectionViewControllerDidChangeVisibleObjects(this);
    });
    // One selection: the row shows and changes the list's own.
    row->setContent(itemsCollection_.get());
    // Comes after setContent, since a Qt item view takes only a selection model that works on its
    // present model.
    row->setSelectionModel(itemsCollection_->selectionModel());
    connect(itemsCollection_.get(), &TVKCollectionViewArrayController::selectionIndexChanged, this,
            &TVKCollectionViewController::selectionIndexChanged);
    // The row can live on in a window that owns it, so the handler holds a guarded pointer. The
    // delegate is looked up at each double click, so it may be set or changed later.
    QPointer<TVKCollectionViewController> weakSelf(this);
    row->setDoubleClickHandler([weakSelf] {
        if (weakSelf && weakSelf->delegate_)
            weakSelf->delegate_->collectionViewControllerDidHandleDoubleClick(weakSelf);
    });
}

TVKCollectionViewController::~TVKCollectionViewController() {
    // Cut off first, so that no signal sent while the list controller shuts down reaches this
    // half-destroyed object or its delegate.
    disconnect(itemsCollection_.get(), nullptr, this, nullptr);
    itemsCollection_->setDelegate(nullptr);
    itemsCollection_->shutdown();
    TVKCollectionView *row = collectionView();
    if (!row)
        return; // the view's owner destroyed it first
    // A row owned by a window outlives this object, so it must let go of the list and of this
    // controller before the members are destroyed.
    row->setContent(nullptr);
    row->setExpandedDelegate(nullptr);
    row->setCollectionDataSource(nullptr);
    row->setDoubleClickHandler(nullptr);
    // Still unowned: nobody put it into a window, so it is ours to destroy.
    if (!view_->parent())
        delete view_.data();
}

// ui_ keeps a bare pointer that dangles once the view is destroyed, while view_ turns null by
// itself; hence the test of view_ before the pointer is handed out.
TVKCollectionView *TVKCollectionViewController::collectionView() const {
    return view_ ? ui_->collectionView : nullptr;
}

void TVKCollectionViewController::setSelectionIndex(quint64 index) {
    if (TVKCollectionView *row = collectionView())
        row->setSelectionIndexes({index});
}

void TVKCollectionViewController::applyInitialSelection(quint64 index) {
    if (index == TVKNotFoundIndex)
        return;
    setSelectionIndex(index);
    // Marked after the selection is in, because the mark applies to the current one. The scroll
    // logic below reads it to let the tile drift within the view instead of pinning it.
    if (TVKCollectionView *row = collectionView())
        row->markCurrentSelectionAsInitial();
}

TVKCollectionViewItem *TVKCollectionViewController::selectedItem() const {
    const quint64 index = selectionIndex();
    TVKCollectionView *row = collectionView();
    return index == TVKNotFoundIndex || !row ? nullptr : row->itemAtIndex(index);
}

// Position i in the answer belongs to row i of the shown list; the answer is empty once the view
// is gone.
QList<TVKCollectionViewItem *> TVKCollectionViewController::items() const {
    QList<TVKCollectionViewItem *> all;
    TVKCollectionView *row = collectionView();
    if (!row)
        return all;
    const quint64 count = quint64(itemsCollection_->displayedObjects().size());
    for (quint64 i = 0; i < count; ++i)
        all.append(row->itemAtIndex(i));
    return all;
}

void TVKCollectionViewController::hideAdditionalViews() {
    if (TVKCollectionView *row = collectionView())
        row->hideAdditionalViews();
}

void TVKCollectionViewController::setItemDelegate(QAbstractItemDelegate *delegate) {
    if (TVKCollectionView *row = collectionView())
        row->setItemDelegate(delegate);
}

void TVKCollectionViewController::makeFirstResponder() {
    if (TVKCollectionView *row = collectionView())
        row->setFocus(Qt::OtherFocusReason);
}

QList<TVKCollectionWrapperPtr> TVKCollectionViewController::displayableObjectsForObjects(
    const QList<TVKCollectionWrapperPtr> &objects) {
    return delegate_ ? delegate_->collectionViewControllerDisplayableObjects(this, objects) : objects;
}

TVKCollectionViewItem *TVKCollectionViewController::collectionViewViewItemForObject(TVKCollectionView *,
                                                                                   const TVKCollectionWrapperPtr &object) {
    return delegate_ ? delegate_->collectionViewControllerViewItemForObject(this, object) : nullptr;
}

bool TVKCollectionViewController::collectionViewShouldSelectObject(TVKCollectionView *,
                                                                   const TVKCollectionWrapperPtr &object) {
    return !delegate_ || delegate_->collectionViewControllerShouldSelectObject(this, object);
}

void TVKCollectionViewController::collectionViewDidSelectObject(TVKCollectionView *) {
    if (delegate_)
        delegate_->collectionViewControllerDidSelectObject(this);
}

QList<TVKCollectionWrapperPtr> TVKCollectionViewController::collectionViewArrayControllerDisplayableObjects(
    TVKCollectionViewArrayController *, const QList<TVKCollectionWrapperPtr> &objects) {
    return displayableObjectsForObjects(objects);
}

// Runs before the list changes, so the geometry read here is the old one, while the returned step
// sees the new one. It decides whether the selected tile keeps its distance from the left edge,
// which is considered only for a tile that is at least partly visible. Without a row the caller's
// flag stays untouched and there is no step.
std::function<void(quint64)> TVKCollectionViewController::collectionViewArrayControllerWillChangeDisplayedObjects(
    TVKCollectionViewArrayController *, const QList<TVKCollectionWrapperPtr> &objects, bool *preserveSelection) {
    constexpr int tile = TVKCollectionView::TileWidth;
    TVKCollectionView *row = collectionView();
    if (!row)
        return {};
    const QPoint origin(row->scrollX(), 0);
    const quint64 selection = selectionIndex();
    const int visibleWidth = row->viewport()->width();

    bool preserve = false;
    int offset = 0;
    if (selection != TVKNotFoundIndex) {
        QRect frame = row->frameForItemAtIndex(selection);
        const QRect visible = row->visibleDocumentRect();
        // Both the coming list and the filtered list before the delegate's choice must be wider
        // than the viewport; a row that fits has nothing to scroll.
        if (frame.intersects(visible) && objects.size() * tile > visibleWidth &&
            itemsCollection_->arrangedObjects().size() * tile > visibleWidth) {
            const TVKCollectionWrapperPtr selected = itemsCollection_->selectedObjectRepresentation();
            const qsizetype newIndex = selected ? collectionRowIndexOf(objects, selected) : -1;
            // The selected object is leaving: the tile that is selected afterwards takes over its
            // place on screen.
            if (newIndex < 0) {
                preserve = true;
                offset = frame.x() - visible.x();
            } else if (quint64(newIndex) > selection) {
                // The selected tile moves right, say from index 1 to 3, and is pinned unless the
                // program chose it. An equal or lower index takes neither branch, so the old
                // scroll position is kept as far as possible.
                if (!row->isCurrentSelectionInitial()) {
                    preserve = true;
                    offset = frame.x() - visible.x();
                } else {
                    // The program's own choice scrolls only when its tile would leave the view;
                    // then it keeps its present distance from the left edge.
                    const QRect moved = frame.translated(int(quint64(newIndex) - selection) * tile, 0);
                    // contains() needs the whole tile inside, so one that would be partly cut off
                    // counts as leaving.
                    if (!visible.contains(moved)) {
                        preserve = true;
                        offset = frame.x() - visible.x();
                    }
                }
            }
        }
    }
    *preserveSelection = preserve;

    // The step runs later, when the row may be gone, so it holds a guarded pointer and copies of
    // the values, and nothing of this controller.
    QPointer<TVKCollectionView> guardedRow(row);
    return [guardedRow, preserve, offset, origin](quint64 newSelection) {
        if (!guardedRow)
            return;
        TVKCollectionView *view = guardedRow;
        QPoint target;
        if (newSelection != TVKNotFoundIndex && preserve) {
            // A tile at 400 in a view scrolled to 200 had offset 200; if it lands at 600, x is 400
            // and it again stands 200 from the left edge. Landing at 100 gives -100, which becomes
            // 0.
            int x = view->frameForItemAtIndex(newSelection).x() - offset;
            if (x < 0) {
                target = QPoint(0, 0);
            } else {
                // The furthest useful scroll position: a 650-wide document in a 300-wide viewport
                // stops x at 350.
                const int overhang = view->documentWidth() - view->viewport()->width();
                if (overhang > 0)
                    x = std::min(x, overhang);
                target = QPoint(x, 0);
            }
        } else {
            int x0 = origin.x();
            const int overhang = view->documentWidth() - view->viewport()->width();
            // Pulls the old position back when the row has become shorter. A row narrower than the
            // viewport makes this negative, for example 500 - 600 = -100, which the max below
            // turns into 0.
            if (overhang <= x0)
                x0 = overhang;
            target = QPoint(x0, origin.y());
        }
        view->scrollToX(std::max(0, target.x()));
        view->viewport()->update();
    };
}

} // namespace pravon
