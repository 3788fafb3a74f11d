// The processes that have a window on screen. The real backend asks the X server (X11WindowLister);
// where no window list exists (a Wayland session, no display) it answers none, and the caller
// decides what a running process means then. Tests use SimulatedWindowLister. Main thread only.
#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

namespace pravon {

class IWindowLister {
public:
    virtual ~IWindowLister() = default;
    // The process ids (_NET_WM_PID) of the viewable windows, or nothing when no window list
    // can be had.
    virtual std::optional<std::vector<qint64>> processesWithVisibleWindows() = 0;
};

} // namespace pravon
