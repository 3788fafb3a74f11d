// A vertical list of item views that behaves like a menu while the keyboard focus stays where it
// is (for example in a search field): the pointer highlights the item under it, the arrow keys
// move the highlight, and Return, keypad Enter and (when handlesSpaceKey is on) space choose the
// highlighted item; a press on a highlighted item chooses it. While the menu has items it takes
// those keys from every window of the application, whatever has the focus. Choosing selects a
// selectable item and tells the delegate the index.
//
// Main thread only. The item views are shared with the caller (a caller may keep one across
// replacements); the menu view parents them while they are its items and lets go of them when
// they are replaced or it is destroyed. The delegate is not owned; the event monitors are.
#pragma once

#include "controls/ITVKMenuViewItem.h"
#include "controls/TVKNotFoundIndex.h"
#include "controls/TVKStackView.h"

#include <QList>
#include <QPointer>
#include <memory>
#include <optional>

namespace pravon {

class TVKEventMonitor;
class TVKMenuViewDelegate;

using TVKMenuItemList = QList<std::shared_ptr<QWidget>>;

class TVKMenuView : public TVKStackView {
    Q_OBJECT
public:
    explicit TVKMenuView(QWidget *parent = nullptr);
    ~TVKMenuView() override;
    // A new menu view on which space chooses.
    static TVKMenuView *menuView(QWidget *parent = nullptr);

    // Replaces the items (each must implement ITVKMenuViewItem). The same list again changes
    // nothing; nullopt or an empty list leaves an empty menu.
    void setViewItems(std::optional<TVKMenuItemList> items);
    // The list last set; nullopt after nullopt was set.
    const std::optional<TVKMenuItemList> &viewItems() const { return viewItems_; }
    TVKMenuViewDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKMenuViewDelegate *delegate) { delegate_ = delegate; }
    bool handlesSpaceKey() const { return handlesSpaceKey_; }
    void setHandlesSpaceKey(bool handles) { handlesSpaceKey_ = handles; }

    // The first highlighted (selected) item's index, TVKNotFoundIndex when none.
    quint64 highlightedItemIndex() const;
    QWidget *highlightedView() const;
    // Ignored past the end or for an item that cannot be highlighted (selected).
    void setHighlightedItemIndex(quint64 index);
    quint64 selectedItemIndex() const;
    QWidget *selectedView() const;
    void setSelectedItemIndex(quint64 index);

    // Whether the key press was used (then it is swallowed).
    bool handleKeyDown(QKeyEvent *event);
    // Whether the press was used: presses in other windows are not; in this window the
    // highlighted item (if any) is chosen.
    bool handleMouseUp(QObject *receiver, QEvent *event);
    // Chooses the item (null: none) and tells the delegate.
    void processItemSelection(QWidget *item);
    // Watches the highlightable items for the pointer again when the item list changed.
    void updateTrackingAreasIfNeeded();
    // Removes the items, the pointer watching and both monitors.
    void cleanupViewItems();

    bool shouldUpdateTrackingAreas() const { return shouldUpdateTrackingAreas_; }
    bool hasKeyDownMonitor() const { return keyDownMonitor_ != nullptr; }
    bool hasMouseDownMonitor() const { return mouseDownMonitor_ != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    static ITVKMenuViewItem *itemOf(QWidget *view);
    QWidget *itemAt(quint64 index) const;
    quint64 itemCount() const { return viewItems_ ? quint64(viewItems_->size()) : 0; }
    void pointerEntered(QWidget *item);
    void pointerExited(QWidget *item);

    std::optional<TVKMenuItemList> viewItems_;
    QList<QPointer<QWidget>> trackingAreas_;
    TVKMenuViewDelegate *delegate_ = nullptr;
    std::unique_ptr<TVKEventMonitor> keyDownMonitor_;
    std::unique_ptr<TVKEventMonitor> mouseDownMonitor_;
    bool handlesSpaceKey_ = false;
    bool shouldUpdateTrackingAreas_ = false;
};

} // namespace pravon
