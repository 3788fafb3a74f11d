/*
 * Turns application-wide key and mouse events into highlighting and choosing among a list of item
 * widgets. setViewItems() installs the key monitor and puts event filters on the highlightable
 * items; a pointer entering one of them highlights it and starts the mouse monitor, which lives
 * until the pointer leaves. Both monitors end in processItemSelection(), which selects and then
 * tells the delegate. No index is stored for the highlight or the selection: the items hold those
 * flags, and each query scans the list for the first one set.
 */
#include "controls/TVKMenuView.h"

#include "controls/TVKAccessibility.h"
#include "controls/TVKEventMonitor.h"
#include "controls/TVKMenuViewDelegate.h"
#include "controls/TVKViewExtensions.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace pravon {

TVKMenuView::TVKMenuView(QWidget *parent) : TVKStackView(parent) {
    TVKAccessibility::install();
}

TVKMenuView::~TVKMenuView() {
    // Items must leave the widget tree here: QWidget's destructor deletes its children, yet these
    // belong to shared pointers that a caller may still hold.
    cleanupViewItems();
}

TVKMenuView *TVKMenuView::menuView(QWidget *parent) {
    auto *view = new TVKMenuView(parent);
    view->setHandlesSpaceKey(true);
    return view;
}

// The item interface is not a QWidget, so this casts across the class hierarchy; a null view or
// one without the interface gives null, which lets callers chain lookups without checks.
ITVKMenuViewItem *TVKMenuView::itemOf(QWidget *view) {
    return dynamic_cast<ITVKMenuViewItem *>(view);
}

QWidget *TVKMenuView::itemAt(quint64 index) const {
    // The range is checked while the index is still unsigned, before narrowing. highlightedView()
    // and selectedView() rely on TVKNotFoundIndex failing this test.
    return index < itemCount() ? (*viewItems_)[qsizetype(index)].get() : nullptr;
}

void TVKMenuView::setViewItems(std::optional<TVKMenuItemList> items) {
    // Lists are equal when they hold the same widgets in the same order, so a new list of the same
    // pointers also leaves everything as it is, highlight included.
    if (items == viewItems_)
        return;
    // Must come before the assignment: the old list keeps its widgets alive while they are
    // detached, and replacing it may destroy those nobody else holds.
    cleanupViewItems();
    viewItems_ = std::move(items);
    if (viewItems_) {
        for (const auto &item : *viewItems_)
            addSubview(item.get());
        // Qt hides a widget that is given a new parent, so each item is shown explicitly.
        for (const auto &item : *viewItems_)
            item->show();
    }
    // An empty menu gets no monitor and leaves the keys to whatever has the focus.
    if (itemCount() > 0) {
        // The callback holds a guarded pointer, which reads as null once the menu view is gone.
        QPointer<TVKMenuView> self(this);
        keyDownMonitor_ = std::make_unique<TVKEventMonitor>(
            QSet<QEvent::Type>{QEvent::KeyPress}, [self](QObject *, QEvent *event) {
                return self && self->handleKeyDown(static_cast<QKeyEvent *>(event));
            });
    }
    shouldUpdateTrackingAreas_ = true;
    updateGeometry();
    updateTrackingAreasIfNeeded();
}

void TVKMenuView::cleanupViewItems() {
    for (const auto &watched : trackingAreas_)
        if (watched)
            watched->removeEventFilter(this);
    trackingAreas_.clear();
    mouseDownMonitor_.reset();
    keyDownMonitor_.reset();
    for (QWidget *subview : stackedSubviews())
        removeSubview(subview);
}

quint64 TVKMenuView::highlightedItemIndex() const {
    if (!viewItems_)
        return TVKNotFoundIndex;
    for (quint64 i = 0; i < itemCount(); ++i)
        if (auto *item = itemOf(itemAt(i)); item && item->isHighlighted())
            return i;
    return TVKNotFoundIndex;
}

QWidget *TVKMenuView::highlightedView() const {
    return itemAt(highlightedItemIndex());
}

void TVKMenuView::setHighlightedItemIndex(quint64 index) {
    // The target is checked before anything changes, so a refused index leaves the present
    // highlight alone.
    auto *item = itemOf(itemAt(index));
    if (!item || !item->isHighlightable())
        return;
    // The old highlight goes first, so two items are not lit at once. Choosing the item already
    // highlighted switches it off and on again.
    if (auto *current = itemOf(highlightedView()))
        current->setHighlighted(false);
    item->setHighlighted(true);
}

quint64 TVKMenuView::selectedItemIndex() const {
    if (!viewItems_)
        return TVKNotFoundIndex;
    for (quint64 i = 0; i < itemCount(); ++i)
        if (auto *item = itemOf(itemAt(i)); item && item->isSelected())
            return i;
    return TVKNotFoundIndex;
}

QWidget *TVKMenuView::selectedView() const {
    return itemAt(selectedItemIndex());
}

void TVKMenuView::setSelectedItemIndex(quint64 index) {
    auto *item = itemOf(itemAt(index));
    if (!item || !item->isSelectable())
        return;
    if (auto *current = itemOf(selectedView()))
        current->setSelected(false);
    item->setSelected(true);
}

bool TVKMenuView::handleKeyDown(QKeyEvent *event) {
    if (itemCount() == 0)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        if (!handlesSpaceKey_)
            return false;
        // With nothing highlighted this passes null, and the delegate still hears
        // TVKNotFoundIndex.
        processItemSelection(highlightedView());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        processItemSelection(highlightedView());
        return true;
    case Qt::Key_Down: {
        const quint64 highlighted = highlightedItemIndex();
        // The search starts just below the highlight, or at the top without one. With a separator
        // at 1 and the highlight at 0, it tests 1, skips it and stops at 2. There is no wrapping:
        // on the last item nothing moves, but the key is still used.
        const quint64 start = highlighted == TVKNotFoundIndex ? 0 : highlighted + 1;
        for (quint64 i = start; i < itemCount(); ++i)
            if (auto *item = itemOf(itemAt(i)); item && item->isHighlightable()) {
                setHighlightedItemIndex(i);
                update();
                break;
            }
        return true;
    }
    case Qt::Key_Up: {
        const quint64 highlighted = highlightedItemIndex();
        // One past the first candidate, because the loop decrements before its body runs. From 2
        // it tests 1, then 0; from 0 the body never runs and the unsigned index is not used after
        // wrapping. Without a highlight in a list of three it starts at 2.
        const quint64 start = highlighted == TVKNotFoundIndex ? itemCount() : highlighted;
        for (quint64 i = start; i-- > 0;)
            if (auto *item = itemOf(itemAt(i)); item && item->isHighlightable()) {
                setHighlightedItemIndex(i);
                update();
                break;
            }
        return true;
    }
    default:
        return false;
    }
}

bool TVKMenuView::handleMouseUp(QObject *receiver, QEvent *event) {
    // Any object of any library may be the receiver (the monitor sees them all): nothing is called
    // on it before it is known to be a widget; a window is recognised by its address alone.
    QWidget *mine = window();
    const QObject *handle = mine->windowHandle();
    const bool sameWindow = TVKViewExtensions::isWidgetObject(receiver)
                                ? static_cast<QWidget *>(receiver)->window() == mine
                                : handle && receiver == handle;
    if (!sameWindow)
        return false;
    // Nothing highlighted means nothing is chosen, yet the press still counts as used.
    if (QWidget *highlighted = highlightedView())
        processItemSelection(highlighted);
    return true;
}

void TVKMenuView::processItemSelection(QWidget *item) {
    quint64 index = TVKNotFoundIndex;
    if (item && viewItems_) {
        // Items are matched by address. A widget that is not in the list is reported like no item
        // at all, with TVKNotFoundIndex.
        for (qsizetype i = 0; i < viewItems_->size(); ++i)
            if ((*viewItems_)[i].get() == item) {
                index = quint64(i);
                break;
            }
        // This does nothing for an item that is not selectable, such as a plain TVKMenuItemView;
        // the delegate is told its index all the same.
        if (index != TVKNotFoundIndex)
            setSelectedItemIndex(index);
    }
    // Told last, so the delegate finds the new selection already in place.
    if (delegate_)
        delegate_->menuViewDidSelectItemAtIndex(this, index);
}

void TVKMenuView::updateTrackingAreasIfNeeded() {
    if (!shouldUpdateTrackingAreas_)
        return;
    // Entries are guarded pointers, so a widget destroyed in the meantime is skipped.
    for (const auto &watched : trackingAreas_)
        if (watched)
            watched->removeEventFilter(this);
    trackingAreas_.clear();
    if (viewItems_)
        for (const auto &view : *viewItems_)
            if (auto *item = itemOf(view.get()); item && item->isHighlightable()) {
                view->setAttribute(Qt::WA_Hover);
                view->installEventFilter(this);
                trackingAreas_.append(view.get());
            }
    shouldUpdateTrackingAreas_ = false;
}

bool TVKMenuView::event(QEvent *event) {
    const bool handled = TVKStackView::event(event);
    if (event->type() == QEvent::LayoutRequest)
        updateTrackingAreasIfNeeded();
    return handled;
}

bool TVKMenuView::eventFilter(QObject *watched, QEvent *event) {
    // Filters only observe: the event goes on to the base class, whose answer is returned.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        auto *view = qobject_cast<QWidget *>(watched);
        if (view && trackingAreas_.contains(view)) {
            if (event->type() == QEvent::Enter)
                pointerEntered(view);
            else
                pointerExited(view);
        }
    }
    return TVKStackView::eventFilter(watched, event);
}

void TVKMenuView::pointerEntered(QWidget *view) {
    // The arrow keys may have put the highlight on another item, so the whole list is cleared and
    // not just the item the pointer came from.
    if (viewItems_)
        for (const auto &other : *viewItems_)
            if (auto *item = itemOf(other.get()); item && item->isHighlighted())
                item->setHighlighted(false);
    auto *item = itemOf(view);
    if (!item || !item->isHighlightable())
        return;
    item->setHighlighted(true);
    // Reused if it already exists, so entering items repeatedly does not stack monitors.
    if (!mouseDownMonitor_) {
        QPointer<TVKMenuView> self(this);
        mouseDownMonitor_ = std::make_unique<TVKEventMonitor>(
            QSet<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease},
            [self](QObject *receiver, QEvent *event) {
                const auto *mouse = static_cast<QMouseEvent *>(event);
                // The left button acts on the press; its release is let through.
                const bool leftDown = event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton;
                const bool right = mouse->button() == Qt::RightButton;
                if (!self || !(leftDown || right))
                    return false;
                return self->handleMouseUp(receiver, event);
            });
    }
}

void TVKMenuView::pointerExited(QWidget *view) {
    // Only the item being left is cleared, so a highlight that the arrow keys moved elsewhere
    // survives.
    if (auto *item = itemOf(view); item && item->isHighlightable())
        item->setHighlighted(false);
    // Qt sends Leave to the old widget before Enter to the new one, so moving between items drops
    // this monitor and then makes a new one.
    mouseDownMonitor_.reset();
}

} // namespace pravon
