/*
 * Runs a combo box with its own list window in place of the built-in pop-up. Clicks, keys and
 * showPopup lead to presentMenu, which fills the list, records the open button on the window and
 * starts watching the application's events and focus. Every way of closing ends in dismissMenu,
 * which undoes those steps. customMenuVisible_ guards both, so repeated calls do nothing. Painting
 * goes to the cell, which gets a fresh ControlState each time but caches measurements, so title
 * changes must call refreshLayout.
 */
#include "controls/TVKQZStylePopUpButton.h"

#include "controls/TVKAccessibility.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKScrollableMenuWindowController.h"
#include "controls/TVKViewExtensions.h"
#include "platform/foundation/Bundle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

namespace pravon {

namespace {
// The window property that names its one open styled pop-up.
constexpr char OpenPopUpProperty[] = "pravonOpenStyledPopUp";
} // namespace

TVKQZStylePopUpButton::TVKQZStylePopUpButton(QWidget *parent) : QComboBox(parent) {
    TVKAccessibility::install();
    TVKViewExtensions::recordFocusReasons(); // its ring follows how it took the focus
    setFont(TVKFontsCollection::sharedCollection().contolTitleFont());
    setFocusPolicy(Qt::StrongFocus);
    hoverHelper_.setParentControl(this, this);
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        // The cell caches the measured title, so a new selection must drop that before the
        // repaint.
        cell_.refreshLayout();
        update();
    });
}

TVKQZStylePopUpButton::~TVKQZStylePopUpButton() {
    // Closes while the members still exist: the event filter, the focus watch and the window
    // property all refer to this button.
    dismissMenu();
    hoverHelper_.setParentControl(nullptr, nullptr);
}

const QMap<QString, QString> &TVKQZStylePopUpButton::localizedPlaceholders() {
    // Built once, on the first call; the localised texts then stay the same for the life of the
    // process.
    static const QMap<QString, QString> placeholders = [] {
        QMap<QString, QString> map;
        for (const QString &text : {QStringLiteral("Select Country..."), QStringLiteral("Select Language...")})
            map.insert(text, Bundle::mainBundle().localizedString(text));
        return map;
    }();
    return placeholders;
}

void TVKQZStylePopUpButton::setNullPlaceholder(const QString &placeholder) {
    // A text that is not a key of the map is shown as given.
    setPlaceholderText(localizedPlaceholders().value(placeholder, placeholder));
    cell_.refreshLayout();
    update();
}

void TVKQZStylePopUpButton::com_qz_kyto_setHighlightedForInvalidValue(bool invalid) {
    invalid_ = invalid;
    cell_.com_qz_tarvik_setHighlightedForInvalidValue(invalid);
    update();
}

TVKScrollableMenuWindowController *TVKQZStylePopUpButton::menuWindowController() {
    // Created on first use. A button that was never opened creates none even in its destructor,
    // since dismissMenu returns before asking for it.
    if (!menuWindowController_)
        menuWindowController_ = std::make_unique<TVKScrollableMenuWindowController>(this);
    return menuWindowController_.get();
}

QString TVKQZStylePopUpButton::currentTitle() const {
    return currentIndex() >= 0 ? currentText() : placeholderText();
}

QColor TVKQZStylePopUpButton::com_qz_tarvik_titleColor() const {
    const TVKControlColorsCollection &colours = TVKControlColorsCollection::sharedCollection();
    const QString title = currentTitle();
    for (const QString &localized : localizedPlaceholders()) {
        // The match is by text, so an item titled exactly like a localised placeholder gets the
        // placeholder colour too, while a custom placeholder gets the primary one.
        if (!title.isEmpty() && title == localized)
            return colours.popupCellTextColor();
    }
    return colours.primaryTextColor();
}

TVKQZStylePopUpButtonCell::ControlState TVKQZStylePopUpButton::cellState() const {
    return {currentTitle(), font(), isEnabled(), TVKViewExtensions::showsFocusRing(this), com_qz_tarvik_titleColor()};
}

QList<int> TVKQZStylePopUpButton::listedItems() const {
    QList<int> items;
    for (int i = 0; i < count(); ++i) {
        // Rows and item indexes differ once an empty title is skipped: titles "A", "", "B" give
        // [0, 2], so row 1 means item 2.
        if (!itemText(i).isEmpty())
            items << i;
    }
    return items;
}

void TVKQZStylePopUpButton::toggleCustomMenu() {
    if (!isEnabled())
        return;
    if (customMenuVisible_)
        dismissMenu();
    else
        presentMenu();
}

void TVKQZStylePopUpButton::performClick() {
    // Passing this as context drops the call if the button is destroyed first.
    QTimer::singleShot(0, this, [this] { toggleCustomMenu(); });
}

void TVKQZStylePopUpButton::presentMenu() {
    if (customMenuVisible_ || !isEnabled())
        return;
    QWidget *win = window();
    // Closes the window's other open pop-up before this one claims the property, which keeps one
    // open list per window.
    if (auto *other = qobject_cast<TVKQZStylePopUpButton *>(win->property(OpenPopUpProperty).value<QObject *>());
        other && other != this)
        other->dismissMenu();
    TVKScrollableMenuWindowController *controller = menuWindowController();
    controller->setDelegate(this);
    // Kept while the list is open, so that controllerDidSelectItem can turn a row back into an
    // item index.
    shownItems_ = listedItems();
    QStringList titles;
    for (int item : shownItems_)
        titles << itemText(item);
    controller->updateMenuWithItems(titles);
    controller->window()->show();
    controller->window()->raise();
    customMenuVisible_ = true;
    win->setProperty(OpenPopUpProperty, QVariant::fromValue<QObject *>(this));
    // As a menu does, the list closes when the application's active window becomes any other than
    // the pop-up's own or the list's (the application going inactive included).
    activeWindowWatch_ = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        QWidget *list = menuWindowController()->window();
        if (focused && (focused == window()->windowHandle() || (list && focused == list->windowHandle())))
            return;
        dismissMenu();
    });
    QAccessible::State opened;
    // The same two bits are sent on closing: they name the states that flipped, not the one that
    // now holds.
    opened.expanded = opened.collapsed = true;
    TVKAccessibility::notifyState(this, opened);
    // Filtering the whole application is what lets the button see clicks and wheel events meant
    // for other widgets.
    qApp->installEventFilter(this);
    updateCell();
}

void TVKQZStylePopUpButton::dismissMenu() {
    if (!customMenuVisible_)
        return;
    qApp->removeEventFilter(this);
    TVKScrollableMenuWindowController *controller = menuWindowController();
    controller->prepareForDisappearing();
    if (controller->window())
        controller->window()->hide();
    controller->setDelegate(nullptr);
    customMenuVisible_ = false;
    disconnect(activeWindowWatch_);
    shownItems_.clear();
    QAccessible::State closed;
    closed.expanded = closed.collapsed = true;
    TVKAccessibility::notifyState(this, closed);
    QWidget *win = window();
    // Cleared only if it still names this button, so that another button's entry survives.
    if (win->property(OpenPopUpProperty).value<QObject *>() == this)
        win->setProperty(OpenPopUpProperty, QVariant());
    updateCell();
}

void TVKQZStylePopUpButton::updateCell() {
    cell_.com_qz_tarvik_setMenuVisible(customMenuVisible_);
    update();
}

void TVKQZStylePopUpButton::controllerDidSelectItem(TVKScrollableMenuWindowController *, const QString &title, int row) {
    // The row names the item: two items of one title stay apart. A row the list no longer
    // matches falls back to the first item of the title.
    int item = -1;
    // With shown items [0, 2], row 1 picks item 2 if its text still equals the title. An item
    // removed meanwhile has empty text and fails the test unless the title is empty as well.
    if (row >= 0 && row < shownItems_.size() && itemText(shownItems_.at(row)) == title)
        item = shownItems_.at(row);
    else if (!title.isEmpty())
        item = findText(title, Qt::MatchExactly);
    if (item >= 0) {
        setCurrentIndex(item);
        // Sent even when the current item is chosen again, in which case setCurrentIndex reports
        // no change.
        emit activated(item);
        emit textActivated(itemText(item));
    }
    // Comes last, because it clears shownItems_. It also closes the list when no item was found.
    dismissMenu();
}

void TVKQZStylePopUpButton::controlerDidReceiveCloseRequest(TVKScrollableMenuWindowController *) {
    dismissMenu();
}

void TVKQZStylePopUpButton::mouseHoverControlHelperDidChangeMouseState(TVKMouseHoverControlHelper *helper) {
    if (cell_.setMouseInside(helper->isMouseInside()))
        update();
}

QSize TVKQZStylePopUpButton::sizeHint() const {
    const QSize size = QComboBox::sizeHint();
    return {size.width() + 12, size.height()};
}

void TVKQZStylePopUpButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    cell_.drawWithFrame(painter, QRectF(rect()), cellState());
}

void TVKQZStylePopUpButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        // Ignored presses travel on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    // Opens on the press, not the release. QComboBox's own handler is not called.
    toggleCustomMenu();
}

void TVKQZStylePopUpButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
}

bool TVKQZStylePopUpButton::event(QEvent *event) {
    // A disabled button takes every key and passes none on.
    if (!isEnabled() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        // This has to happen here, because QWidget::event does not reach the key handlers of a
        // disabled widget.
        event->accept();
        return true;
    }
    return QComboBox::event(event);
}

void TVKQZStylePopUpButton::keyPressEvent(QKeyEvent *event) {
    if (!isEnabled())
        return;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Space:
        // The arrows open the list instead of stepping through the values as a plain QComboBox
        // does. With the list open, the key is swallowed without effect.
        presentMenu();
        return;
    case Qt::Key_Escape:
        // With the list closed, Escape goes on to QComboBox.
        if (customMenuVisible_) {
            dismissMenu();
            return;
        }
        break;
    default:
        break;
    }
    QComboBox::keyPressEvent(event);
}

void TVKQZStylePopUpButton::wheelEvent(QWheelEvent *event) {
    // The wheel scrolls what holds the button; it never changes the value.
    event->ignore();
}

bool TVKQZStylePopUpButton::eventFilter(QObject *watched, QEvent *event) {
    // The filter only watches: it returns false on every path, so each event still reaches its
    // target. The widget test must precede the cast below, as an application filter also sees
    // objects that are not widgets.
    if (!customMenuVisible_ || !TVKViewExtensions::isWidgetObject(watched))
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Events inside the list's own window stop here, so clicking or scrolling there does not close
    // it.
    if (widget->window() != window())
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press on the button itself is left to mousePressEvent. Closing here as well would let
        // that handler's toggle open the list again.
        if (mouse->button() == Qt::LeftButton && !rect().contains(mapFromGlobal(mouse->globalPosition().toPoint())))
            dismissMenu();
    } else if (event->type() == QEvent::Wheel) {
        dismissMenu();
    } else if (widget == window() &&
               (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Hide)) {
        // As a menu does: the list closes when its window moves, changes size or hides.
        dismissMenu();
    }
    return false;
}

} // namespace pravon
