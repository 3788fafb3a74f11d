// What the list of a styled pop-up tells its owner: an entry was chosen (its title and its row,
// so that equal titles stay apart), or the user asked to close the list without choosing. Both
// optional; the list asks implementsControllerDidSelectItem before telling a choice. Main thread
// only.
#pragma once

#include <QString>

namespace pravon {

class TVKScrollableMenuWindowController;

class TVKScrollableMenuWindowControllerDelegate {
public:
    virtual ~TVKScrollableMenuWindowControllerDelegate() = default;
    virtual bool implementsControllerDidSelectItem() const { return false; }
    virtual void controllerDidSelectItem(TVKScrollableMenuWindowController *, const QString &, int) {}
    virtual void controlerDidReceiveCloseRequest(TVKScrollableMenuWindowController *) {}
};

} // namespace pravon
