// Helpers of the dispatch tests: generous time limits (tests wait for events, never sleep for
// correctness), waiting on the calling thread's run loop (RunLoopWait.h), and a thread with its
// own run loop.
#pragma once

#include "tests/support/RunLoopWait.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace pravon::test {

using namespace std::chrono_literals;

inline constexpr auto Generous = 30s;

// Processes whatever earlier tests left pending on the main thread, so that a test starts with a
// quiet main run loop.
inline void drainMainThread() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A plain (non-Qt) thread that Qt adopts: it makes its run loop, hands it over, then runs
// `body` with it.
class LoopThread {
public:
    explicit LoopThread(std::function<void(const std::shared_ptr<RunLoop> &)> body) {
        std::promise<std::shared_ptr<RunLoop>> ready;
        auto future = ready.get_future();
        thread_ = std::thread([&ready, body = std::move(body)] {
            auto loop = RunLoop::current();
            ready.set_value(loop);
            body(loop);
        });
        loop_ = future.get();
    }
    ~LoopThread() { join(); }
    void join() {
        if (thread_.joinable())
            thread_.join();
    }
    const std::shared_ptr<RunLoop> &loop() const { return loop_; }
    std::thread::id id() const { return thread_.get_id(); }

private:
    std::thread thread_;
    std::shared_ptr<RunLoop> loop_;
};

} // namespace pravon::test
