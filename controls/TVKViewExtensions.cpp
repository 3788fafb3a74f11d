#include "controls/TVKViewExtensions.h"

#include <QHash>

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

bool showsFocusRing(const QWidget *control) {
    return control && control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

namespace {
QHash<QString, InterfaceFileBuilder> &builders() {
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
