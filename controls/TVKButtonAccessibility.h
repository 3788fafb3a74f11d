// The accessibility title of a button: the name assistive technology reads for it, which may
// differ from its visible title (an image button, a link with a longer meaning). Main thread
// only.
#pragma once

#include <QString>

class QWidget;

namespace pravon::TVKButtonAccessibility {

void com_qz_tarvik_setAccessibilityTitle(QWidget *button, const QString &title);
QString com_qz_tarvik_accessibilityTitle(const QWidget *button);

} // namespace pravon::TVKButtonAccessibility
