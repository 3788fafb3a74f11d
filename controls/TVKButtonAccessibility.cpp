/*
 * Keeps the title as the widget's accessible name; a null button is ignored on writing and reads
 * as an empty string.
 */
#include "controls/TVKButtonAccessibility.h"

#include <QWidget>

namespace pravon::TVKButtonAccessibility {

void com_qz_tarvik_setAccessibilityTitle(QWidget *button, const QString &title) {
    if (button)
        button->setAccessibleName(title);
}

QString com_qz_tarvik_accessibilityTitle(const QWidget *button) {
    return button ? button->accessibleName() : QString();
}

} // namespace pravon::TVKButtonAccessibility
