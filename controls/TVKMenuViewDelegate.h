// Told which item of a menu view the user chose (keyboard or mouse), or TVKNotFoundIndex when
// Return was pressed with nothing highlighted. Main thread only.
#pragma once

#include <QtGlobal>

namespace pravon {

class TVKMenuView;

class TVKMenuViewDelegate {
public:
    virtual ~TVKMenuViewDelegate() = default;
    virtual void menuViewDidSelectItemAtIndex(TVKMenuView *menuView, quint64 index) = 0;
};

} // namespace pravon
