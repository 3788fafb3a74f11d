// DispatchThread (internal): the thread that watches descriptors and keeps the timers of the
// dispatch layer (DispatchSource, DispatchQueue::after). It runs a Qt event loop; work reaches
// it through its RunLoop. Started on first use, ended when the QCoreApplication is destroyed.
#pragma once

#include <memory>

namespace pravon {
class RunLoop;
}

namespace pravon::detail {

class DispatchThread {
public:
    // The thread's run loop; empty once the application has ended.
    static std::shared_ptr<RunLoop> runLoop();
};

} // namespace pravon::detail
