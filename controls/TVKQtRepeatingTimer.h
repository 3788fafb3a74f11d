// The program's repeating timer: a QTimer of the main thread's event loop, which keeps ticking
// while menus are tracked and modal dialogs run (Qt dispatches timers in every nested loop).
// Main thread only; owns its QTimer.
#pragma once

#include "controls/ITVKRepeatingTimer.h"

#include <QTimer>

namespace pravon {

class TVKQtRepeatingTimer : public ITVKRepeatingTimer {
public:
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override;
    void invalidate() override;
    static TVKRepeatingTimerFactory factory();

private:
    QTimer timer_;
    std::function<void()> tick_;
};

} // namespace pravon
