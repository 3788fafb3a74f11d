// The processes with a viewable window on the X display ($DISPLAY): the windows the window
// manager lists as its clients (_NET_CLIENT_LIST), or, without such a list, the windows below the
// root down to the first that carries _NET_WM_PID (a frame may hold a wrapper that holds the
// program's window), that are mapped and viewable and carry _NET_WM_PID. The X client library is
// loaded on first use, so a program that never asks loads nothing. Without $DISPLAY, in a Wayland
// session ($WAYLAND_DISPLAY set or $XDG_SESSION_TYPE "wayland": its X server shows only the
// programs drawn through it, so its list is not complete) or without a reachable X server there
// is no window list. Main thread only; owns its X connection.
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
    // Whether the environment names a Wayland session.
    static bool isWaylandSession();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace pravon
