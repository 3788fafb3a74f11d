// Measures how long the calling thread's event loop goes without turning: a repeating 10 ms
// timer notes the largest gap between two of its firings while the meter lives. A freeze of the
// main thread (a blocking wait inside a slot, say) shows as one long gap. Header-only, Qt Core.
//
// Threads: made, read and destroyed on the thread whose loop it measures. Owns its timer.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace pravon::test {

class MainLoopStallMeter {
public:
    static constexpr std::chrono::milliseconds Tick{10};

    MainLoopStallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
        clock_.start();
        timer_.start(Tick);
    }

    // The longest time between two turns of the loop seen so far, the time up to now included.
    std::chrono::milliseconds longestStall() const {
        return std::chrono::milliseconds(std::max(longest_, clock_.elapsed()));
    }

private:
    void note() { longest_ = std::max(longest_, clock_.restart()); }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

} // namespace pravon::test
