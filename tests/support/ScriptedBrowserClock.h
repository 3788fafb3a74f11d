// A clock for the Wi-Fi network browser that only the test moves: the browser's delayed calls
// (its monitoring loop's next turn) wait until the test advances the clock past them, and its
// pauses (between joining tries) are recorded, not slept. Header-only; its users link
// pravon_netconfig_state.
//
// Threads: the browser schedules and pauses on its own queue, the test advances on the main
// thread; every member is safe from any thread. Copies share one clock, and the browser's timing
// holds the clock's state, so the clock may go before the browser's pending turns.
#pragma once

#include "netconfig/state/TVKWirelessNetworkBrowser.h"

#include <QList>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pravon::test {

class ScriptedBrowserClock {
public:
    // The timing to make the browser with.
    TVKWirelessNetworkBrowser::Timing timing() const {
        const std::shared_ptr<State> state = state_;
        return {[state](std::chrono::milliseconds delay, std::function<void()> fn) {
                    std::lock_guard lock(state->mutex);
                    state->pending.push_back({state->now + delay, std::move(fn)});
                    ++state->scheduled;
                },
                [state](std::chrono::milliseconds delay) {
                    std::lock_guard lock(state->mutex);
                    state->pauses.append(delay);
                }};
    }
    // Moves the clock on and runs, on the calling thread, the calls that have come due.
    void advance(std::chrono::milliseconds by) {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(state_->mutex);
            state_->now += by;
            for (auto it = state_->pending.begin(); it != state_->pending.end();) {
                if (it->first <= state_->now) {
                    due.push_back(std::move(it->second));
                    it = state_->pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto &fn : due)
            fn();
    }
    // How many delayed calls were scheduled so far.
    int scheduled() const {
        std::lock_guard lock(state_->mutex);
        return state_->scheduled;
    }
    // The pauses asked for so far, in order.
    QList<std::chrono::milliseconds> pauses() const {
        std::lock_guard lock(state_->mutex);
        return state_->pauses;
    }

private:
    struct State {
        std::mutex mutex;
        std::chrono::milliseconds now{0};
        std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
        int scheduled = 0;
        QList<std::chrono::milliseconds> pauses;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace pravon::test
