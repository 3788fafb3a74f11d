// A registration with an observable thing, ended when this object is destroyed or cancelled.
// Move-only. Safe to outlive what it observes: ending it afterwards does nothing.
// Threads: cancel from any thread; see the observed thing for when callbacks stop.
#pragma once

#include <functional>
#include <utility>

namespace pravon {

class Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Observation(Observation &&other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Observation &operator=(Observation &&other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Observation(const Observation &) = delete;
    Observation &operator=(const Observation &) = delete;
    ~Observation() { cancel(); }

    bool isActive() const { return static_cast<bool>(cancel_); }
    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr))
            c();
    }

private:
    std::function<void()> cancel_;
};

} // namespace pravon
