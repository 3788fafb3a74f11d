// The start-up warm-up's thread ends whichever way the start goes: once the application object
// exists and the font database and images were made ready, and when the program ends before
// that (its thread waits for the application object, and must not keep the program from ending).
#include "app/shell/TVKStartupWarmup.h"

#include <QFontDatabase>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace pravon;

namespace {

constexpr auto WarmupDeadline = std::chrono::seconds(60);

// Whether `end` returns within the deadline (a warm-up that never ends would hang the program).
// It runs on a thread left behind when it does not return, so that the case fails rather than
// hangs.
bool endsInTime(std::function<void()> end) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([end = std::move(end), done] {
        end();
        done->set_value();
    }).detach();
    return ended.wait_for(WarmupDeadline) == std::future_status::ready;
}

TEST(StartupWarmup, EndsWhetherOrNotTheApplicationBecameReady) {
    struct Case {
        const char *name;
        bool ready;
        bool explicitWait;
    };
    for (const Case &c : {Case{"ready, waited", true, true}, Case{"ready, destroyed", true, false},
                          Case{"never ready, waited", false, true}, Case{"never ready, destroyed", false, false}}) {
        SCOPED_TRACE(c.name);
        auto warmup = std::make_shared<TVKStartupWarmup>();
        if (c.ready)
            warmup->applicationReady({QStringLiteral("AppIcon"), QStringLiteral("NoSuchImage")});
        EXPECT_TRUE(endsInTime([warmup = std::move(warmup), wait = c.explicitWait]() mutable {
            if (wait)
                warmup->wait();
            warmup.reset();
        }));
    }
    // The application's font database is whole afterwards.
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

} // namespace
