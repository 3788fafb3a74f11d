/*
 * Shows a pop-up's choices as a scrolling list in a frameless window that leaves the focus where
 * it is, and tells a delegate of a chosen row or a request to close. The window is built on first
 * use. updateMenuWithItems() fills and places it and starts an application-wide event filter,
 * through which keys meant for the focused widget drive the list; prepareForDisappearing() stops
 * the filter and empties the list. Keys and pointer share one highlight, the list's selected row.
 */
#include "controls/TVKScrollableMenuWindowController.h"

#include "controls/TVKAccessibility.h"
#include "controls/TVKControlColorsCollection.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace pravon {

namespace {

// Rows as high as the pop-up.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    RowHeightDelegate(QObject *parent, std::function<int()> rowHeight)
        : QStyledItemDelegate(parent), rowHeight_(std::move(rowHeight)) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight_()};
    }

private:
    // A function rather than a number, because the pop-up can change height or disappear after the
    // list is built.
    std::function<int()> rowHeight_;
};

} // namespace

TVKScrollableMenuWindowController::TVKScrollableMenuWindowController(QWidget *parentPopup)
    : parentPopup_(parentPopup) {}

TVKScrollableMenuWindowController::~TVKScrollableMenuWindowController() {
    // The application-wide filter comes off first. The window is then deleted explicitly, as it
    // has no owner to do so when there was no pop-up.
    prepareForDisappearing();
    delete window_.data();
}

QColor TVKScrollableMenuWindowController::hoverStateBorderColor() {
    return QColor::fromRgbF(90 / 255.0, 90 / 255.0, 90 / 255.0);
}

QWidget *TVKScrollableMenuWindowController::window() {
    if (!window_)
        loadWindow();
    return window_;
}

QListView *TVKScrollableMenuWindowController::tableView() {
    // Called for its side effect: the list exists only once the window has been built.
    window();
    return tableView_;
}

void TVKScrollableMenuWindowController::loadWindow() {
    QWidget *owner = parentPopup_ ? parentPopup_->window() : nullptr;
    // The window must not take the focus, or the pop-up would lose it; keys therefore arrive
    // through the event filter instead.
    window_ = new QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window_->setObjectName(QStringLiteral("ScrollableMenuWindow"));
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    // The border is this window's background, seen through the layout margins around the list.
    window_->setAutoFillBackground(true);
    QPalette framePalette = window_->palette();
    framePalette.setColor(QPalette::Window, hoverStateBorderColor());
    window_->setPalette(framePalette);
    auto *layout = new QVBoxLayout(window_);
    layout->setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
    layout->setSpacing(0);
    tableView_ = new QListView(window_);
    tableView_->setFocusPolicy(Qt::NoFocus);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Holds because the delegate gives each row the same height, and lets the view measure one row
    // for all.
    tableView_->setUniformItemSizes(true);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView_->setAccessibleName(QStringLiteral("Menu"));
    QPalette listPalette = tableView_->palette();
    // The list's window is not activated, so the inactive colours matter as much as the active
    // ones.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        listPalette.setColor(group, QPalette::Highlight, TVKControlColorsCollection::sharedCollection().menuHighlightColor());
        listPalette.setColor(group, QPalette::HighlightedText, Qt::white);
        listPalette.setColor(group, QPalette::Base, Qt::white);
    }
    tableView_->setPalette(listPalette);
    QPointer<QWidget> popup = parentPopup_;
    // The lambda holds a guarded pointer to the pop-up, so it falls back to 22 once the pop-up is
    // gone.
    tableView_->setItemDelegate(new RowHeightDelegate(tableView_, [popup] { return popup ? std::max(1, popup->height()) : 22; }));
    menuItemsArrayController_ = new QStringListModel(this);
    tableView_->setModel(menuItemsArrayController_);
    // Without tracking, moves arrive only while a button is held and the highlight would not
    // follow the pointer.
    tableView_->viewport()->setMouseTracking(true);
    viewport_ = tableView_->viewport();
    viewport_->installEventFilter(this);
    layout->addWidget(tableView_);
}

// Works in screen coordinates. The list goes below the pop-up, overlapping its edge, and moves
// above only when it does not fit below and there is more room above.
QRect TVKScrollableMenuWindowController::placeList(const QRect &popup, int height, const QRect &available) {
    QRect list(popup.left(), popup.bottom() + 1 - Overlap, popup.width(), height);
    // With no screen to fit, the list keeps its full height below the pop-up.
    if (available.isEmpty())
        return list;
    const int roomBelow = available.bottom() + 1 - list.top();
    const int roomAbove = popup.top() + Overlap - available.top();
    // Take a screen 200 high and a pop-up at 100, 22 high, with an overlap of 3: the list would
    // start at 119, leaving 81 below and 103 above. A list of 150 then goes above, cut to 103, and
    // covers 0 to 102.
    if (height > roomBelow && roomAbove > roomBelow) {
        // Above the pop-up, its bottom the same 3 points into it.
        list.setHeight(std::min(height, roomAbove));
        list.moveBottom(popup.top() + Overlap - 1);
    } else {
        // A list that stays below is shortened to the room there and scrolls.
        list.setHeight(std::max(0, std::min(height, roomBelow)));
    }
    // A pop-up that itself lies partly off the available area still gets its list inside it.
    if (list.height() > available.height())
        list.setHeight(available.height());
    if (list.bottom() > available.bottom())
        list.moveBottom(available.bottom());
    if (list.top() < available.top())
        list.moveTop(available.top());
    // The width is never reduced, so the left edge is settled last: a list wider than the area
    // keeps its left side in view.
    if (list.right() > available.right())
        list.moveRight(available.right());
    if (list.left() < available.left())
        list.moveLeft(available.left());
    return list;
}

QStringList TVKScrollableMenuWindowController::titles() const {
    return menuItemsArrayController_ ? menuItemsArrayController_->stringList() : QStringList();
}

int TVKScrollableMenuWindowController::highlightedRow() const {
    if (!tableView_ || !tableView_->selectionModel())
        return -1;
    const QModelIndexList selected = tableView_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TVKScrollableMenuWindowController::setHighlightedRow(int row) {
    QListView *view = tableView();
    // Out of range means no highlight. This also covers row 0 of an empty list, which the arrow
    // keys can ask for.
    if (row < 0 || row >= menuItemsArrayController_->rowCount()) {
        view->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = menuItemsArrayController_->index(row);
    // Read before the selection changes, so that repeated pointer moves within one row are not
    // announced again.
    const bool moved = highlightedRow() != row;
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // The list never takes the focus (the pop-up keeps it), so Qt's list tells a screen reader
    // nothing: the highlighted row of the open list is told as focused and selected here.
    if (moved && window_ && window_->isVisible()) {
        for (QAccessible::Event type : {QAccessible::Focus, QAccessible::Selection}) {
            QAccessibleEvent update(view, type);
            update.setChild(row);
            TVKAccessibility::send(update);
        }
    }
}

void TVKScrollableMenuWindowController::updateMenuWithItems(const QStringList &titles) {
    // Must come first: it builds the model and the list used below.
    QWidget *win = window();
    menuItemsArrayController_->setStringList(titles);
    tableView_->selectionModel()->clearSelection();
    if (parentPopup_) {
        tableView_->setFont(parentPopup_->font());
        const int rowHeight = std::max(1, parentPopup_->height());
        // Five titles in rows of 22 need 110 plus the border at top and bottom; beyond the maximum
        // the list scrolls.
        const int contentHeight =
            std::min<int>(MaximumContentHeight, rowHeight * int(titles.size()) + 2 * BorderWidth);
        const QRect popup(parentPopup_->mapToGlobal(QPoint(0, 0)), parentPopup_->size());
        const QRect placed = placeList(popup, contentHeight, parentPopup_->screen()
                                                                 ? parentPopup_->screen()->availableGeometry()
                                                                 : QRect());
        win->setFixedSize(placed.size());
        win->move(placed.topLeft());
    }
    // The filter may start before the window is shown, since handleKeyDown() ignores keys while it
    // is hidden.
    addKeyDownMonitorIfNeeded();
}

void TVKScrollableMenuWindowController::prepareForDisappearing() {
    removeKeyDownMonitor();
    if (menuItemsArrayController_)
        menuItemsArrayController_->setStringList({});
}

void TVKScrollableMenuWindowController::addKeyDownMonitorIfNeeded() {
    // The list can be updated several times while open; the flag keeps one installation matched by
    // one removal.
    if (keyDownMonitor_)
        return;
    qApp->installEventFilter(this);
    keyDownMonitor_ = true;
}

void TVKScrollableMenuWindowController::removeKeyDownMonitor() {
    if (!keyDownMonitor_)
        return;
    qApp->removeEventFilter(this);
    keyDownMonitor_ = false;
}

void TVKScrollableMenuWindowController::tellSelected(int row) {
    if (delegate_)
        delegate_->controllerDidSelectItem(this, titles().value(row), row);
}

void TVKScrollableMenuWindowController::tellCloseRequest() {
    if (delegate_)
        delegate_->controlerDidReceiveCloseRequest(this);
}

// Returns whether the key was used up; eventFilter() passes that on, and a used key does not reach
// the focused widget.
bool TVKScrollableMenuWindowController::handleKeyDown(QKeyEvent *event) {
    if (!window_ || !window_->isVisible())
        return false;
    const int row = highlightedRow();
    const int count = int(titles().size());
    bool used = false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (delegate_ && delegate_->implementsControllerDidSelectItem()) {
            if (row >= 0) {
                tellSelected(row);
                used = true;
            } else {
                // With nothing highlighted the key only asks for closing and stays unused, so it
                // still reaches the focused widget.
                tellCloseRequest();
            }
        }
        return used;
    case Qt::Key_Escape:
        tellCloseRequest();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Swallowed so that the focus cannot move away while the list is open.
        used = true;
        break;
    case Qt::Key_Down:
        // Stops at the last row without wrapping: in a list of five, row 4 stays at min(5, 4) = 4.
        // With no highlight it starts at row 0.
        setHighlightedRow(row < 0 ? 0 : std::min(row + 1, count - 1));
        used = true;
        break;
    case Qt::Key_Up:
        setHighlightedRow(row <= 0 ? 0 : row - 1);
        used = true;
        break;
    default:
        return false;
    }
    // The highlight is read again because the arrow keys have just changed it.
    if (used && tableView_ && highlightedRow() >= 0)
        tableView_->scrollTo(menuItemsArrayController_->index(highlightedRow()));
    return used;
}

bool TVKScrollableMenuWindowController::handleMouseDownEvent(const QPoint &viewportPosition) {
    if (!tableView_)
        return false;
    const QModelIndex index = tableView_->indexAt(viewportPosition);
    if (!index.isValid() || !delegate_ || !delegate_->implementsControllerDidSelectItem())
        return false;
    tellSelected(index.row());
    return true;
}

bool TVKScrollableMenuWindowController::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // Accepted whichever object the key was sent to, since the list itself never has the focus.
    if (type == QEvent::KeyPress)
        return keyDownMonitor_ && handleKeyDown(static_cast<QKeyEvent *>(event));
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
        return false;
    // The application-wide filter sees the mouse events of other widgets too; those must pass
    // untouched.
    if (watched != viewport_.data() || !tableView_)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseMove) {
        const QModelIndex index = tableView_->indexAt(mouse->position().toPoint());
        // Over the empty space below the rows the last highlight stays.
        if (index.isValid())
            setHighlightedRow(index.row());
    } else if (type != QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // The choice is made on the press, not the release.
        handleMouseDownEvent(mouse->position().toPoint());
    }
    // Keeps QListView's own mouse handling from running. As the application's filter runs first,
    // it also stops the viewport's filter from handling the same event twice.
    return true;
}

} // namespace pravon
