// View helpers used throughout the control kit and the screens: activating and deactivating
// layout constraints, the version-dependent layer and focus-ring adjustments, and loading a view
// of a given class from an interface file. Free functions (main thread only); they own nothing.
#pragma once

#include "controls/TVKLayoutConstraint.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <vector>

namespace pravon {

using TVKLayoutConstraints = std::vector<TVKLayoutConstraintPtr>;

namespace TVKViewExtensions {

// Activation does not depend on the receiving view: any view of the hierarchy may be passed.
// Empty arguments are ignored.
void com_qz_tarvik_addConstraint(QWidget *view, const TVKLayoutConstraintPtr &constraint);
void com_qz_tarvik_addConstraints(QWidget *view, const TVKLayoutConstraints &constraints);
void com_qz_tarvik_removeConstraint(QWidget *view, const TVKLayoutConstraintPtr &constraint);
void com_qz_tarvik_removeConstraints(QWidget *view, const TVKLayoutConstraints &constraints);

// Widgets paint themselves with QPainter, so neither adjustment has anything left to do on this
// platform; both are kept so that callers stay the same on every system version.
void com_qz_tarvik_setupLayerForProgressIndicator(QWidget *view);
void com_qz_tarvik_adjustFocusRing(QWidget *view);

// Whether a control draws its focus ring now: it has the focus, and it took the focus by the
// keyboard (Tab, Backtab, a shortcut); a control focused by a mouse click shows no ring, even when
// the window was navigated with the keyboard before. The focus given back when its window becomes
// active again counts as what it was taken with; focus given by the program (or not yet recorded)
// shows the ring once the keyboard was used in the window (Qt::WA_KeyboardFocusChange).
bool showsFocusRing(const QWidget *control);
// Starts recording every widget's focus reason (application-wide, once; showsFocusRing starts it
// too). Controls that draw a ring call it when they are made, so that their first focus counts.
void recordFocusReasons();

// Whether an object is a widget, asked before anything else is called on it by the kit's
// application-wide hooks (event filters, the accessibility factory). Those see objects of every
// library, some built without run-time type information (the web engine's items inside a web
// view); the undefined-behaviour sanitizer cannot check a call on such an object and refuses it.
// Reading the widget flag is sound for every object, so this one read is left unchecked; a
// widget, once known, is checked as usual.
bool isWidgetObject(const QObject *object);

// Builds the interface file of that name (a Qt Designer file compiled into the program and
// registered under its name with registerInterfaceFile) and answers its first top-level widget
// that inherits the given class (any widget when className is empty); null when the name is
// empty, unknown, or no widget matches. The widget belongs to the caller.
QWidget *com_qz_tarvik_loadViewOfClass(const char *className, const QString &nibName);

// A builder that makes the top-level widgets of one interface file.
using InterfaceFileBuilder = std::vector<QWidget *> (*)();
void registerInterfaceFile(const QString &name, InterfaceFileBuilder builder);

} // namespace TVKViewExtensions

namespace TVKButtonAccessibility {
// Sets a copy of the text as the button's accessible name.
void setCom_qz_tarvik_accessibilityTitle(QAbstractButton *button, const QString &title);
} // namespace TVKButtonAccessibility

} // namespace pravon
