/*
 * Presents the kit's custom-drawn and composite controls to Qt's accessibility layer and sends
 * their change events. Once the factory is installed, Qt asks it for an interface for each object,
 * and it picks an adapter by the object's real type. Segments and device-row items are not
 * widgets, so their control's adapter makes a child interface for each on first request and keeps
 * it by position. Such a child holds no content of its own: it finds its control's adapter again
 * on every call and asks it for text, state and rectangle. After rows change, the kept children
 * must be re-keyed before clients are told, which the row notification does.
 */
#include "controls/TVKAccessibility.h"

#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewItem.h"
#include "controls/TVKMenuItemView.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKMouseHoverSegmentControl.h"
#include "controls/TVKNotFoundIndex.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "controls/TVKScrollableMenuWindowController.h"
#include "controls/TVKViewExtensions.h"
#include "controls/TVKWiFiNetworkMenuItemView.h"

#include <QAbstractItemModel>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <map>

namespace pravon::TVKAccessibility {

namespace {

// What a composite control tells about its indexed children.
class CompositeAccessible : public QAccessibleWidget {
public:
    CompositeAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    ~CompositeAccessible() override {
        // The child interfaces live in Qt's registry, not in this object, so they have to be
        // deleted by id here; otherwise items would outlive the adapter that made them.
        for (const auto &[index, id] : children_)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Read afresh on each call, never cached. Both child() and the items' own validity check
    // compare against it, so the index passed to the item functions below was in range at that
    // moment.
    virtual int itemCount() const = 0;
    virtual QAccessible::Role itemRole() const = 0;
    virtual QString itemText(int index, QAccessible::Text t) const = 0;
    virtual QAccessible::State itemState(int index) const = 0;
    virtual QRect itemRect(int index) const = 0; // in the control's coordinates
    virtual void pressItem(int index) = 0;
    // The model row an item stands for, when the items are rows of a model: the item then follows
    // its row through insertions, removals and moves (invalid: the item is its position).
    virtual QPersistentModelIndex itemRow(int) const { return {}; }
    // The widget shown inside an item, if any: the item's one child.
    virtual QWidget *itemWidget(int) const { return nullptr; }

    // After rows were inserted, removed or moved: items of rows that remain are told by their
    // new positions, the others are dropped (their ids no longer answer).
    void rekeyChildren();

    int childCount() const override { return itemCount(); }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    // Takes screen coordinates, matching the items' global rectangles. It goes through child(), so
    // a hit test also creates the interfaces of the items it passes; where two rectangles overlap,
    // the lower index wins.
    QAccessibleInterface *childAt(int x, int y) const override {
        for (int i = 0; i < itemCount(); ++i)
            if (child(i)->rect().contains(x, y))
                return child(i);
        return nullptr;
    }

private:
    // Registry ids of the children made so far, by position. Mutable because the const child()
    // fills it on demand; positions nobody has asked for have no entry.
    mutable std::map<int, QAccessible::Id> children_;
};

// One indexed child of a composite control, which has no widget of its own. Clients may hold it
// after its row or its control is gone, so each answer starts by checking that both still exist.
class CompositeItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Whether the item follows a row is settled here once. Later an invalid row_ could mean either
    // "never had a row" or "the row was removed", and only the second must make the item invalid.
    CompositeItem(QWidget *control, int index, const QPersistentModelIndex &row)
        : control_(control), index_(index), row_(row), followsRow_(row.isValid()) {}

    // The item's present position (-1 once its row is gone).
    int position() const {
        if (followsRow_)
            return row_.isValid() ? row_.row() : -1;
        return index_;
    }
    bool isValid() const override {
        // Three things can end an item: the control was destroyed, its row was removed (position
        // -1), or the count shrank below a fixed position, such as segment 3 once only three
        // segments remain.
        const int at = position();
        return composite() && at >= 0 && at < composite()->itemCount();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return composite() ? composite()->window() : nullptr; }
    QAccessibleInterface *parent() const override { return composite(); }
    QAccessibleInterface *child(int index) const override {
        // The only possible child is the widget shown inside the item, at index 0; with no such
        // widget there is no child at any index.
        QWidget *shown = index == 0 ? widget() : nullptr;
        return shown ? QAccessible::queryAccessibleInterface(shown) : nullptr;
    }
    int childCount() const override { return widget() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override {
        // Compared by the object behind the interface rather than by interface pointer, so any
        // interface that stands for the shown widget matches.
        return child && widget() && child->object() == widget() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        QAccessibleInterface *shown = child(0);
        return shown && shown->rect().contains(x, y) ? shown : nullptr;
    }
    QString text(QAccessible::Text t) const override { return isValid() ? composite()->itemText(position(), t) : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = composite()->itemRect(position());
        // Only the corner is mapped to the screen; the size is carried over unchanged.
        return QRect(control_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return composite() ? composite()->itemRole() : QAccessible::NoRole; }
    QAccessible::State state() const override {
        if (!isValid()) {
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        return composite()->itemState(position());
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes, the action part sits at a different address
        // from the object's start, and the caller treats the returned void pointer as an action
        // interface.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        // Validity is checked again at the moment of the press, since the row may have been
        // removed after the client fetched the item. Other action names are ignored.
        if (name == pressAction() && isValid())
            composite()->pressItem(position());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    CompositeAccessible *composite() const {
        // The unchecked cast holds because items are created only in CompositeAccessible::child(),
        // with that adapter's own widget. A control that gets items must therefore keep a
        // CompositeAccessible as its interface in kitFactory.
        return control_ ? static_cast<CompositeAccessible *>(QAccessible::queryAccessibleInterface(control_.data()))
                        : nullptr;
    }

    QWidget *widget() const { return isValid() ? composite()->itemWidget(position()) : nullptr; }

    QPointer<QWidget> control_;
    int index_;
    QPersistentModelIndex row_;
    bool followsRow_;
};

QAccessibleInterface *CompositeAccessible::child(int index) const {
    if (index < 0 || index >= itemCount())
        return nullptr;
    // The lookup is by position, so after a model change an entry may still hold the item of
    // another row until rekeyChildren() has run.
    auto found = children_.find(index);
    if (found == children_.end()) {
        auto *item = new CompositeItem(widget(), index, itemRow(index));
        // Registering hands the item to Qt, which owns it from here on; only the id is kept, and
        // the item stays the same object for later requests.
        found = children_.emplace(index, QAccessible::registerAccessibleInterface(item)).first;
    }
    return QAccessible::accessibleInterface(found->second);
}

// Searches only children already made, so it never creates one; anything else gives -1. The answer
// is the stored key, which is current only after re-keying.
int CompositeAccessible::indexOfChild(const QAccessibleInterface *child) const {
    for (const auto &[index, id] : children_)
        if (QAccessible::accessibleInterface(id) == child)
            return index;
    return -1;
}

// Example: items exist for rows 0, 1 and 2, and row 0 is removed. Item 0 now reports -1 and is
// deleted, while items 1 and 2 report 0 and 1 and keep their ids under those keys. Items without a
// row keep their position and go only when it is past the end.
void CompositeAccessible::rekeyChildren() {
    // Built beside the old map, because moving keys in place could overwrite an entry not yet
    // visited: after a swap, row 0's new key is still held by row 1.
    std::map<int, QAccessible::Id> kept;
    for (const auto &[index, id] : children_) {
        auto *item = static_cast<CompositeItem *>(QAccessible::accessibleInterface(id));
        const int now = item ? item->position() : -1;
        if (now >= 0 && now < itemCount() && !kept.contains(now))
            kept.emplace(now, id);
        else if (item)
            QAccessible::deleteAccessibleInterface(id);
    }
    children_ = std::move(kept);
}

// The segmented control: a tab list, one tab per segment.
class SegmentsAccessible : public CompositeAccessible {
public:
    explicit SegmentsAccessible(TVKMouseHoverSegmentControl *control)
        : CompositeAccessible(control, QAccessible::PageTabList) {}
    TVKMouseHoverSegmentControl *control() const { return static_cast<TVKMouseHoverSegmentControl *>(widget()); }

    int itemCount() const override { return control()->cell()->segmentCount(); }
    QAccessible::Role itemRole() const override { return QAccessible::PageTab; }
    QString itemText(int index, QAccessible::Text t) const override {
        return t == QAccessible::Name ? control()->cell()->labels().value(index) : QString();
    }
    QAccessible::State itemState(int index) const override {
        QAccessible::State s;
        s.selectable = true;
        s.checkable = true;
        // The selected segment is also reported as checked, so the two flags always agree.
        s.selected = s.checked = index == control()->selectedSegment();
        s.focusable = true;
        // The keyboard's segment can differ from the selected one, so focus is told separately,
        // and only while the control itself has the focus.
        s.focused = control()->hasFocus() && index == control()->cell()->com_qz_tarvik_keySegment();
        s.hotTracked = index == control()->cell()->com_qz_tarvik_segmentUnderMouse();
        s.disabled = !control()->isEnabled();
        return s;
    }
    QRect itemRect(int index) const override {
        // Rounds outwards to whole pixels: a segment from x 10.4 to 20.6 becomes 10 to 21.
        // Neighbours can thus share a pixel column, which childAt() gives to the left one when it
        // has the lower index.
        return control()->cell()->segmentRect(QRectF(control()->rect()), index).toAlignedRect();
    }
    void pressItem(int index) override { control()->selectSegmentAsUser(index); }
};

// The device row: a list, one item per shown row of its model.
class RowAccessible : public CompositeAccessible {
public:
    explicit RowAccessible(TVKCollectionView *row) : CompositeAccessible(row, QAccessible::List) {}
    TVKCollectionView *row() const { return static_cast<TVKCollectionView *>(widget()); }

    int itemCount() const override { return int(row()->count()); }
    QAccessible::Role itemRole() const override { return QAccessible::ListItem; }
    QString itemText(int index, QAccessible::Text t) const override {
        const QAbstractItemModel *model = row()->content();
        if (!model || t != QAccessible::Name)
            return {};
        const QModelIndex at = model->index(index, 0);
        // The model's accessible text wins; the display text is used only when that is empty.
        const QString spoken = at.data(Qt::AccessibleTextRole).toString();
        return spoken.isEmpty() ? at.data(Qt::DisplayRole).toString() : spoken;
    }
    QAccessible::State itemState(int index) const override {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        s.selected = row()->selectionIndexes().contains(quint64(index));
        s.focused = s.selected && row()->hasFocus();
        const QRect frame = itemRect(index);
        s.offscreen = !row()->viewport()->rect().intersects(frame);
        return s;
    }
    QRect itemRect(int index) const override {
        // Three coordinate systems meet here. A tile at x 300 in the content, with the row
        // scrolled by 120, lies at 180 in the viewport; if the viewport starts at x 2 within the
        // row, the result is 182.
        const QRect frame = row()->frameForItemAtIndex(quint64(index)).translated(-row()->scrollX(), 0);
        return QRect(row()->viewport()->mapTo(row(), frame.topLeft()), frame.size());
    }
    void pressItem(int index) override { row()->setSelectionIndexes({quint64(index)}); }
    // Handing out a persistent index is what lets an item keep its identity when rows are inserted
    // or moved before it.
    QPersistentModelIndex itemRow(int index) const override {
        const QAbstractItemModel *model = row()->content();
        return model ? QPersistentModelIndex(model->index(index, 0)) : QPersistentModelIndex();
    }
    QWidget *itemWidget(int index) const override {
        TVKCollectionViewItem *tile = row()->madeItemAtIndex(quint64(index));
        // Without a made tile the item simply has no child; its text and state come from the model
        // and the row, so they don't need one.
        return tile ? tile->view() : nullptr;
    }
};

// The view of a made tile of the device row: a plain widget whose parent in the tree is the
// row's item for that tile (not the row's viewport).
class TileAccessible : public QAccessibleWidget {
public:
    TileAccessible(QWidget *view, TVKCollectionView *row) : QAccessibleWidget(view, QAccessible::Grouping), row_(row) {}
    // Mirrors the item's own child(), so walking up from a tile reaches the same item that leads
    // down to it. If the row is gone, or the view is no longer one of its tiles, the ordinary
    // widget parent is used.
    QAccessibleInterface *parent() const override {
        if (!row_)
            return QAccessibleWidget::parent();
        const quint64 index = row_->indexOfTileView(widget());
        QAccessibleInterface *rowInterface = QAccessible::queryAccessibleInterface(row_.data());
        if (index == TVKNotFoundIndex || !rowInterface)
            return QAccessibleWidget::parent();
        return rowInterface->child(int(index));
    }

private:
    QPointer<TVKCollectionView> row_;
};

// A menu view: a menu whose items are its item widgets.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(TVKMenuView *menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}
};

// A menu item: its text, highlight (hot tracked, and focused for the screen reader's cursor),
// selection; a Wi-Fi network item adds its check mark, lock and signal strength.
class MenuItemAccessible : public QAccessibleWidget {
public:
    explicit MenuItemAccessible(TVKMenuItemView *item) : QAccessibleWidget(item, QAccessible::MenuItem) {}
    TVKMenuItemView *item() const { return static_cast<TVKMenuItemView *>(widget()); }
    // Null for a plain menu item, so it also serves as the test for a Wi-Fi network item.
    auto *network() const { return qobject_cast<TVKWiFiNetworkMenuItemView *>(widget()); }

    int childCount() const override { return 0; } // its labels and images are told as its text
    QAccessibleInterface *child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? item()->text() : name;
        }
        // A locked network with three bars reads "secured, signal 3 of 4". With neither icon and
        // no bars the description is empty; the widget's own description is not used for networks.
        if (t == QAccessible::Description && network()) {
            QStringList parts;
            if (network()->icon() == TVKWiFiNetworkMenuItemView::LockIcon)
                parts << QStringLiteral("secured");
            else if (network()->icon() == TVKWiFiNetworkMenuItemView::HiddenNetworkIcon)
                parts << QStringLiteral("security unknown");
            if (const int bars = network()->signalBars(); bars > 0)
                parts << QStringLiteral("signal %1 of 4").arg(bars);
            return parts.join(QStringLiteral(", "));
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Flags are set only for abilities the item has; for the others the widget's general state
        // stands.
        if (item()->isHighlightable()) {
            s.focusable = true;
            s.hotTracked = s.focused = item()->isHighlighted();
        }
        if (item()->isSelectable()) {
            s.checkable = true;
            s.checked = item()->isSelected();
        }
        return s;
    }
};

// The styled pop-up: a combo box whose list is the kit's own list window while it is open; the
// combo box's unused internal list is not offered.
class PopUpAccessible : public QAccessibleWidget {
public:
    explicit PopUpAccessible(TVKQZStylePopUpButton *button) : QAccessibleWidget(button, QAccessible::ComboBox) {}
    TVKQZStylePopUpButton *button() const { return static_cast<TVKQZStylePopUpButton *>(widget()); }

    // The list counts as a child only while it is open, and child() and indexOfChild() apply the
    // same condition, so the three agree.
    int childCount() const override { return button()->isCustomMenuVisible() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override {
        if (index != 0 || !button()->isCustomMenuVisible())
            return nullptr;
        return QAccessible::queryAccessibleInterface(button()->menuWindowController()->tableView());
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child && childCount() == 1 && child->object() == button()->menuWindowController()->tableView() ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return button()->currentTitle();
        if (t == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? button()->currentTitle() : name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = button()->isCustomMenuVisible();
        s.collapsed = !s.expanded;
        s.hasPopup = true;
        return s;
    }
};

// Goes by the object's type and ignores the class name. Order matters: a widget placed directly in
// a device row's viewport becomes a tile before the menu and pop-up tests are reached, while
// segmented controls and rows are recognised earlier. Null leaves the object to Qt's other
// factories.
QAccessibleInterface *kitFactory(const QString &, QObject *object) {
    // Asked for every object, the web engine's own items too: nothing is called on one before it
    // is known to be a widget.
    if (!TVKViewExtensions::isWidgetObject(object))
        return nullptr;
    if (auto *segments = qobject_cast<TVKMouseHoverSegmentControl *>(object))
        return new SegmentsAccessible(segments);
    if (auto *row = qobject_cast<TVKCollectionView *>(object))
        return new RowAccessible(row);
    // A tile's view: a child of a device row's viewport (asked for when the row places it there).
    if (QWidget *viewport = static_cast<QWidget *>(object)->parentWidget())
        if (auto *row = qobject_cast<TVKCollectionView *>(viewport->parentWidget()); row && row->viewport() == viewport)
            return new TileAccessible(static_cast<QWidget *>(object), row);
    if (auto *item = qobject_cast<TVKMenuItemView *>(object))
        return new MenuItemAccessible(item);
    if (auto *menu = qobject_cast<TVKMenuView *>(object))
        return new MenuAccessible(menu);
    if (auto *popUp = qobject_cast<TVKQZStylePopUpButton *>(object))
        return new PopUpAccessible(popUp);
    return nullptr;
}

} // namespace

void install() {
    // The static's initialiser runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    (void)installed;
}

namespace {
// A single slot: installing another observer replaces the previous one, and null turns observing
// off.
EventObserver eventObserver = nullptr;
} // namespace

void installEventObserver(EventObserver observer) {
    eventObserver = observer;
}

// The observer runs first and synchronously. The notify functions here build their events on the
// stack, so an observer must copy what it needs rather than keep the pointer.
void send(QAccessibleEvent &event) {
    if (eventObserver)
        eventObserver(&event);
    QAccessible::updateAccessibility(&event);
}

// A negative index, such as -1 for "no item", and one past the end are dropped silently. For
// composite controls, fetching the child creates its interface if nobody had asked for it yet.
void notifyChild(QWidget *control, int child, QAccessible::Event event) {
    if (!control || child < 0)
        return;
    QAccessibleInterface *parent = QAccessible::queryAccessibleInterface(control);
    if (!parent || child >= parent->childCount())
        return;
    QAccessibleEvent update(parent->child(child), event);
    send(update);
}

// Call this after the model has changed: re-keying reads the items' persistent indexes, which must
// already show the new rows. It comes before the event so that a client reacting at once finds the
// children in their new places.
void notifyRowsChanged(QWidget *control, QAccessibleTableModelChangeEvent::ModelChangeType change, int first, int last) {
    if (!control)
        return;
    QAccessibleInterface *parent = QAccessible::queryAccessibleInterface(control);
    // A checked cast, because the control may have an adapter without indexed children; the event
    // is then still sent.
    if (auto *composite = dynamic_cast<CompositeAccessible *>(parent))
        composite->rekeyChildren();
    QAccessibleTableModelChangeEvent update(control, change);
    update.setFirstRow(first);
    update.setLastRow(last);
    send(update);
}

// The flags in `changed` mark which states changed, not their new values; clients read those from
// the control's interface. The control should therefore already be in its new state.
void notifyState(QWidget *control, QAccessible::State changed) {
    if (!control)
        return;
    QAccessibleStateChangeEvent update(control, changed);
    send(update);
}

} // namespace pravon::TVKAccessibility
