/*
 * Switches layout constraints on and off, remembers how widgets got the focus, and builds widgets
 * from registered functions. The focus part communicates through a property on the widget: an
 * application-wide event filter writes it on focus-in, and showsFocusRing reads it later. Builders
 * sit in one table under their names, so a name has to be registered before
 * com_qz_tarvik_loadViewOfClass asks for it.
 */
#include "controls/TVKViewExtensions.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QVariant>

namespace pravon {

namespace TVKViewExtensions {

void com_qz_tarvik_addConstraint(QWidget *, const TVKLayoutConstraintPtr &constraint) {
    if (constraint)
        constraint->setActive(true);
}

void com_qz_tarvik_addConstraints(QWidget *view, const TVKLayoutConstraints &constraints) {
    for (const auto &c : constraints)
        com_qz_tarvik_addConstraint(view, c);
}

void com_qz_tarvik_removeConstraint(QWidget *, const TVKLayoutConstraintPtr &constraint) {
    if (constraint)
        constraint->setActive(false);
}

void com_qz_tarvik_removeConstraints(QWidget *view, const TVKLayoutConstraints &constraints) {
    for (const auto &c : constraints)
        com_qz_tarvik_removeConstraint(view, c);
}

void com_qz_tarvik_setupLayerForProgressIndicator(QWidget *) {}

void com_qz_tarvik_adjustFocusRing(QWidget *) {}

namespace {

// The reason a widget last took the focus, kept on the widget as a property.
constexpr const char *FocusReasonProperty = "pravonFocusReason";

// Records each widget's focus reason application-wide. A window that becomes active again (or a
// closed pop-up) gives the focus back for the same reason it was taken with before.
class FocusReasonRecorder : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::FocusIn && isWidgetObject(watched)) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            const bool givenBack = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
            // After Tab, a switch to another window and back leaves the recorded Tab in place, so
            // the ring returns. Without an earlier record even a give-back reason is stored.
            if (!givenBack || !watched->property(FocusReasonProperty).isValid())
                watched->setProperty(FocusReasonProperty, int(reason));
        }
        // False passes the event on to its widget; true would swallow the focus change.
        return false;
    }
};

} // namespace

#if defined(__GNUC__) || defined(__clang__)
__attribute__((no_sanitize("vptr")))
#endif
bool isWidgetObject(const QObject *object) {
    return object && object->isWidgetType();
}

void recordFocusReasons() {
    static FocusReasonRecorder *recorder = nullptr;
    // Before the application object exists nothing is installed and the pointer stays null, so a
    // later call tries again.
    if (recorder || !qApp)
        return;
    recorder = new FocusReasonRecorder;
    recorder->setParent(qApp);
    qApp->installEventFilter(recorder);
}

bool showsFocusRing(const QWidget *control) {
    // Comes before the early return, so even a query about an unfocused control starts the
    // recording.
    recordFocusReasons();
    if (!control || !control->hasFocus())
        return false;
    const bool keyboardUsed = control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    const QVariant recorded = control->property(FocusReasonProperty);
    if (!recorded.isValid())
        return keyboardUsed;
    switch (Qt::FocusReason(recorded.toInt())) {
    case Qt::MouseFocusReason:
        return false;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    default: // given by the program or the window: a ring once the keyboard was used in the window
        return keyboardUsed;
    }
}

namespace {
QHash<QString, InterfaceFileBuilder> &builders() {
    // Built on first use, so registrations made during static initialization work in any order.
    static QHash<QString, InterfaceFileBuilder> table;
    return table;
}
} // namespace

void registerInterfaceFile(const QString &name, InterfaceFileBuilder builder) {
    builders().insert(name, builder);
}

QWidget *com_qz_tarvik_loadViewOfClass(const char *className, const QString &nibName) {
    if (nibName.isEmpty())
        return nullptr;
    const auto builder = builders().value(nibName);
    if (!builder)
        return nullptr;
    QWidget *found = nullptr;
    // The loop doesn't stop at the first match, because the remaining widgets still have to be
    // deleted. The test compares meta-object class names, which include the namespace.
    for (QWidget *w : builder()) {
        if (!found && (!className || !*className || w->inherits(className)))
            found = w;
        else
            delete w;
    }
    return found;
}

} // namespace TVKViewExtensions

namespace TVKButtonAccessibility {
void setCom_qz_tarvik_accessibilityTitle(QAbstractButton *button, const QString &title) {
    if (button)
        button->setAccessibleName(title);
}
} // namespace TVKButtonAccessibility

} // namespace pravon
