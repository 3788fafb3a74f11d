// Windows set up by a test: the process ids that have a visible window, or no window list at all
// (as under Wayland). Main thread only.
#pragma once

#include "platform/desktop/IWindowLister.h"

namespace pravon {

class SimulatedWindowLister : public IWindowLister {
public:
    std::optional<std::vector<qint64>> windows = std::vector<qint64>{};
    std::optional<std::vector<qint64>> processesWithVisibleWindows() override { return windows; }
};

} // namespace pravon
