// The popover of the scan screens' info button: a semi-transient window beside the button (on
// its right) showing a device warning view with the more-info title and description; it closes
// when the user clicks elsewhere. Main thread only; the popover deletes itself when closed.
#pragma once

#include <QString>

class QWidget;

namespace pravon {

class TVKMoreInfoPopover {
public:
    // Shows the popover for `button` (a child of `parent`'s window) and answers it.
    static QWidget *show(QWidget *parent, QWidget *button, const QString &title, const QString &description);
};

} // namespace pravon
