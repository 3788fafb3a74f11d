// Accessible interfaces of the kit's composite controls, for screen readers: the segmented
// control (a tab list with one tab per segment), the device row (a list with one item per shown
// device, its name from the row's model and its selection), menu views and their items (a menu
// whose items report their highlight; a Wi-Fi network item adds its check mark, lock and signal
// strength), and the styled pop-up button (a combo box that reports whether its list is open and
// offers the open list as its child). A device row item whose tile was made has the tile's view
// as its one child, and the tile's view has that item as its parent. install() registers the factory once; the controls call it
// when they are made. The notify functions send the update events that keep a screen reader's
// view current when a highlight or selection moves.
//
// Main thread only. The interfaces belong to Qt's accessibility cache; composite children are made
// on demand and deleted with their parent's interface.
#pragma once

#include <QAccessible>

class QWidget;

namespace pravon::TVKAccessibility {

// Registers the kit's accessible-interface factory (once per process).
void install();

// The indexed child `child` of a composite control (a segment, a device row's item) changed
// according to `event` (Focus, Selection, StateChanged, NameChanged).
void notifyChild(QWidget *control, int child, QAccessible::Event event);

// Rows `first` to `last` of a composite control's model were inserted or removed (or, with
// ModelReset, moved or replaced): its cached items follow their rows or go, and a table model
// change event tells the screen reader.
void notifyRowsChanged(QWidget *control, QAccessibleTableModelChangeEvent::ModelChangeType change, int first, int last);

// The control's own state changed: `changed` names the states that did.
void notifyState(QWidget *control, QAccessible::State changed);

// Sends `event` to assistive technology (QAccessible::updateAccessibility, which passes it on only
// while a screen reader listens) and to the observer, when one is installed. Every update event of
// the kit goes through here.
void send(QAccessibleEvent &event);

// Sees every update event the kit sends, whether or not a screen reader listens (the event
// recorder of tests and diagnostics); null removes it.
using EventObserver = void (*)(QAccessibleEvent *event);
void installEventObserver(EventObserver observer);

} // namespace pravon::TVKAccessibility
