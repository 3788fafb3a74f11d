// The processes with a viewable window on the X display ($DISPLAY): the top-level windows (and,
// under a window manager that frames them, the framed client windows one level below) that are
// mapped and viewable and carry _NET_WM_PID. The X client library is loaded on first use, so a
// program that never asks loads nothing. Without $DISPLAY (a Wayland session) or without a
// reachable X server there is no window list. Main thread only; owns its X connection.
#pragma once

#include "platform/desktop/IWindowLister.h"

#include <memory>

namespace pravon {

class X11WindowLister : public IWindowLister {
public:
    // The most windows looked at in one listing.
    static constexpr int MaximumWindows = 4096;

    X11WindowLister();
    ~X11WindowLister() override;
    std::optional<std::vector<qint64>> processesWithVisibleWindows() override;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace pravon
