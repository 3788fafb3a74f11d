// A simulated DNS-SD backend whose browses take long to end (as a daemon connection that answers
// slowly while a browse is withdrawn): ending each browse sleeps for the given time on the thread
// that ends it. Counts the browses made, alive, ended and the most alive at once; resolves pass
// through untouched. Services are published on simulated(). Header-only; its users link
// pravon_platform_dnssd.
//
// Threads: as IDNSSDBackend; the counters may be read from any thread.
#pragma once

#include "platform/dnssd/SimulatedDNSSDBackend.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace pravon::test {

class SlowEndingDNSSDBackend final : public IDNSSDBackend,
                                     public std::enable_shared_from_this<SlowEndingDNSSDBackend> {
public:
    static std::shared_ptr<SlowEndingDNSSDBackend>
    make(std::chrono::milliseconds ending = std::chrono::milliseconds(600)) {
        return std::shared_ptr<SlowEndingDNSSDBackend>(new SlowEndingDNSSDBackend(ending));
    }

    std::shared_ptr<IDNSSDSession> sessionForCurrentThread() override {
        return std::make_shared<Session>(inner_->sessionForCurrentThread(), shared_from_this());
    }
    QString localHostName() override { return inner_->localHostName(); }
    SimulatedDNSSDBackend &simulated() { return *inner_; }

    std::atomic<int> alive{0};
    std::atomic<int> mostAlive{0};
    std::atomic<int> made{0};
    std::atomic<int> ended{0};

private:
    explicit SlowEndingDNSSDBackend(std::chrono::milliseconds ending) : ending_(ending) {}

    class Browse final : public IDNSSDOperation {
    public:
        Browse(std::unique_ptr<IDNSSDOperation> inner, std::shared_ptr<SlowEndingDNSSDBackend> backend)
            : inner_(std::move(inner)), backend_(std::move(backend)) {}
        ~Browse() override {
            std::this_thread::sleep_for(backend_->ending_);
            inner_.reset();
            --backend_->alive;
            ++backend_->ended;
        }

    private:
        std::unique_ptr<IDNSSDOperation> inner_;
        std::shared_ptr<SlowEndingDNSSDBackend> backend_;
    };

    class Session final : public IDNSSDSession {
    public:
        Session(std::shared_ptr<IDNSSDSession> inner, std::shared_ptr<SlowEndingDNSSDBackend> backend)
            : inner_(std::move(inner)), backend_(std::move(backend)) {}
        std::unique_ptr<IDNSSDOperation> browse(const QString &type, const QString &domain,
                                                BrowseHandler handler, DNSSDInterfaces interfaces) override {
            std::unique_ptr<IDNSSDOperation> inner =
                inner_->browse(type, domain, std::move(handler), interfaces);
            if (!inner)
                return nullptr;
            const int now = ++backend_->alive;
            int seen = backend_->mostAlive.load();
            while (now > seen && !backend_->mostAlive.compare_exchange_weak(seen, now)) {
            }
            ++backend_->made;
            return std::make_unique<Browse>(std::move(inner), backend_);
        }
        std::unique_ptr<IDNSSDOperation> resolve(const DNSSDServiceKey &key,
                                                 ResolveHandler handler) override {
            return inner_->resolve(key, std::move(handler));
        }

    private:
        std::shared_ptr<IDNSSDSession> inner_;
        std::shared_ptr<SlowEndingDNSSDBackend> backend_;
    };

    const std::chrono::milliseconds ending_;
    std::shared_ptr<SimulatedDNSSDBackend> inner_ = SimulatedDNSSDBackend::make();
};

} // namespace pravon::test
