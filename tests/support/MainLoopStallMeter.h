// Measures how long the calling thread's event loop goes without turning: a repeating 10 ms
// timer notes the largest gap between two of its firings while the meter lives. A freeze of the
// main thread (a blocking wait inside a slot, a long computation there) shows as one long gap.
//
// A gap counts only the thread's own time: the time it ran or was blocked (asleep in a wait, on a
// lock, in a system call). The time it was ready to run but waited for a CPU is the scheduler's,
// not the program's, and is taken off: on a loaded machine that wait alone would otherwise make
// a sound loop look frozen. The kernel keeps that wait per thread as the second field of
// /proc/thread-self/schedstat (nanoseconds); where the file cannot be read, gaps are wall time.
//
// Threads: made, read and destroyed on the thread whose loop it measures (the schedstat file
// read is the calling thread's). Owns its timer. Header-only, Qt Core.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace pravon::test {

class MainLoopStallMeter {
public:
    static constexpr std::chrono::milliseconds Tick{10};

    MainLoopStallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
        queuedAtLastTurn_ = runQueueDelay();
        clock_.start();
        timer_.start(Tick);
    }

    // The longest of the thread's own times between two turns of the loop seen so far, the time
    // up to now included.
    std::chrono::milliseconds longestStall() const {
        return std::chrono::milliseconds(std::max(longest_, ownTimeSinceLastTurn()) / 1'000'000);
    }

    // The calling thread's time spent ready to run but waiting for a CPU since it started, in
    // nanoseconds; empty where the kernel does not say.
    static std::optional<qint64> runQueueDelay() {
        const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return std::nullopt;
        }
        char text[128];
        const ssize_t length = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (length <= 0) {
            return std::nullopt;
        }
        text[length] = '\0';
        // "<time on the CPU> <time waiting on a run queue> <time slices>"
        char* end = nullptr;
        std::strtoull(text, &end, 10);
        if (end == text || *end != ' ') {
            return std::nullopt;
        }
        const char* waitStart = end + 1;
        const unsigned long long waited = std::strtoull(waitStart, &end, 10);
        if (end == waitStart) {
            return std::nullopt;
        }
        return static_cast<qint64>(waited);
    }

private:
    // The thread's own time since the last turn: the wall time less its growth of run-queue wait.
    qint64 ownTimeSinceLastTurn() const { return ownTime(clock_.nsecsElapsed(), runQueueDelay()); }

    qint64 ownTime(qint64 wall, std::optional<qint64> queued) const {
        if (!queued || !queuedAtLastTurn_) {
            return wall;
        }
        return std::max<qint64>(0, wall - (*queued - *queuedAtLastTurn_));
    }

    void note() {
        const qint64 wall = clock_.nsecsElapsed();
        const std::optional<qint64> queued = runQueueDelay();
        clock_.restart();
        longest_ = std::max(longest_, ownTime(wall, queued));
        queuedAtLastTurn_ = queued;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    std::optional<qint64> queuedAtLastTurn_;
    qint64 longest_ = 0; // nanoseconds
};

} // namespace pravon::test
