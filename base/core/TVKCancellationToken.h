// A cancelled flag that a long piece of work hands to the code it starts; that code tests it
// between its steps. Written by the cancelling thread, read by the working thread (atomic).
#pragma once

#include <atomic>
#include <memory>

namespace pravon {

class TVKCancellationToken {
public:
    static std::shared_ptr<TVKCancellationToken> make() { return std::make_shared<TVKCancellationToken>(); }

    void cancel() { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    void setCancelled(bool cancelled) { cancelled_.store(cancelled, std::memory_order_release); }

private:
    std::atomic<bool> cancelled_{false};
};

} // namespace pravon
