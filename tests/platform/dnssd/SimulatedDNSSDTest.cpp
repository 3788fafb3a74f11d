/*
 * Runs the browser and the service objects against a simulated backend, so that results do not
 * depend on the network. A test publishes services in the backend, attaches a recording delegate,
 * starts a search or a resolve, and spins the run loop until the delegate has been told. The
 * delegate is a plain pointer to a local object. The waits of 30 seconds are upper bounds and end
 * as soon as the condition holds, while `spinFor` lets its full time pass to show that nothing
 * more arrives.
 */
#include "platform/dnssd/DNSSDSocketAddress.h"
#include "platform/dnssd/DNSSDTXTRecord.h"
#include "platform/dnssd/SimulatedDNSSDBackend.h"
#include "tests/platform/dnssd/DNSSDRecordingDelegates.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

const DNSSDServiceKey Office{"Office", "_ipp._tcp.", "local."};
const DNSSDServiceKey Scanner{"Scanner", "_uscan._tcp.", "local."};

// Both services are published with this data, so the browser can tell them apart by key alone. The
// address is dereferenced unchecked, which is valid because the literal is a numeric host.
DNSSDResolvedService officeData() {
    DNSSDResolvedService data;
    data.hostName = "office.local.";
    data.port = 631;
    data.TXTRecordData = DNSSDTXTRecord::dataFromEntries({"ty=QZ Model 400"});
    data.addresses = {*DNSSDSocketAddress::fromNumericHost("192.168.1.20", 631)};
    return data;
}

} // namespace

TEST(SimulatedDNSSDTest, BrowserFindsMatchingTypeAndReportsRemoval) {
    auto backend = SimulatedDNSSDBackend::make();
    backend->publish(Office, officeData());
    backend->publish(Scanner, officeData());
    RecordingBrowserDelegate delegate;
    auto browser = NetServiceBrowser::make(backend);
    browser->setDelegate(&delegate);
    browser->searchForServicesOfType("_ipp._tcp.", "local.");
    // "will" is told inside the search call itself, before the run loop has run; the services
    // follow while the loop spins.
    EXPECT_EQ(delegate.events, QStringList{"will"});
    ASSERT_TRUE(spinUntil([&] { return delegate.has("+Office"); }, 30s));
    EXPECT_FALSE(delegate.has("+Scanner"));
    // The found service is not resolved yet.
    EXPECT_EQ(delegate.found.front()->port(), -1);
    EXPECT_TRUE(delegate.found.front()->hostName().isEmpty());

    backend->withdraw(Office);
    ASSERT_TRUE(spinUntil([&] { return delegate.has("-Office"); }, 30s));
    browser->stop();
    // The complete list also proves that the scanner did not turn up later and that "stop" was
    // told within `stop`, as no spinning lies between.
    EXPECT_EQ(delegate.events, (QStringList{"will", "+Office", "-Office", "stop"}));
    // Nothing after stop.
    backend->publish(Office, officeData());
    spinFor(50ms);
    EXPECT_EQ(delegate.events.size(), 4);
}

// One service object and one delegate go through three resolves, so the counters run on from step
// to step.
TEST(SimulatedDNSSDTest, ResolveAnswersFailsOrTimesOut) {
    auto backend = SimulatedDNSSDBackend::make();
    backend->publish(Office, officeData());

    RecordingServiceDelegate delegate;
    auto service = NetService::make(Office, backend);
    service->setDelegate(&delegate);
    service->resolveWithTimeout(30s);
    ASSERT_TRUE(spinUntil([&] { return delegate.resolved == 1; }, 30s));
    EXPECT_EQ(service->hostName(), "office.local.");
    EXPECT_EQ(service->port(), 631);
    EXPECT_EQ(service->addresses().size(), 1);
    EXPECT_FALSE(service->isResolving());

    // The behaviour is set for the key and takes effect on the next resolve of the existing
    // service object.
    backend->setResolveBehaviour(Office, SimulatedDNSSDBackend::ResolveBehaviour::Fail);
    service->resolveWithTimeout(30s);
    ASSERT_TRUE(spinUntil([&] { return delegate.failed == 1; }, 30s));
    EXPECT_EQ(delegate.lastError.value(DNSSDErrorKeys::ErrorCode).toInt(), DNSSDErrorCodes::NotFound);
    // Data of the earlier resolve stays.
    EXPECT_EQ(service->port(), 631);

    backend->setResolveBehaviour(Office, SimulatedDNSSDBackend::ResolveBehaviour::Never);
    // The backend does not answer here, so the service's own 100 ms limit has to end the resolve.
    // The count awaited is 2 because the failure before it is included.
    service->resolveWithTimeout(100ms);
    ASSERT_TRUE(spinUntil([&] { return delegate.failed == 2; }, 30s));
    EXPECT_EQ(delegate.lastError.value(DNSSDErrorKeys::ErrorCode).toInt(), DNSSDErrorCodes::Timeout);
    EXPECT_EQ(delegate.resolved, 1);
}

TEST(SimulatedDNSSDTest, StoppedResolveTellsNothing) {
    auto backend = SimulatedDNSSDBackend::make();
    backend->publish(Office, officeData());
    RecordingServiceDelegate delegate;
    auto service = NetService::make(Office, backend);
    service->setDelegate(&delegate);
    service->resolveWithTimeout(50ms);
    service->stop();
    // 150 ms is well past the 50 ms limit of the resolve, so a timeout that `stop` had left
    // running would be counted here.
    spinFor(150ms);
    EXPECT_EQ(delegate.resolved + delegate.failed, 0);
}

// The delegate holds the test's one reference to the service and releases it inside the callback.
// The service has to stay usable until that callback has returned, or its code would go on in a
// destroyed object. After `reset` the callback does not touch its service parameter.
TEST(SimulatedDNSSDTest, DelegateMayDropTheServiceWhileItIsTold) {
    auto backend = SimulatedDNSSDBackend::make();
    backend->publish(Office, officeData());
    struct Dropper : INetServiceDelegate {
        std::shared_ptr<NetService> held;
        bool told = false;
        void netServiceDidResolveAddress(NetService &) override {
            told = true;
            held.reset();
        }
    } delegate;
    delegate.held = NetService::make(Office, backend);
    delegate.held->setDelegate(&delegate);
    delegate.held->resolveWithTimeout(30s);
    ASSERT_TRUE(spinUntil([&] { return delegate.told; }, 30s));
    EXPECT_FALSE(delegate.held);
}
