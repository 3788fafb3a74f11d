// The Bonjour service browser over the simulated DNS-SD backend.
#include "discovery/bonjour/TVKBonjourServiceBrowser.h"
#include "platform/dnssd/SimulatedDNSSDBackend.h"
#include "tests/discovery/bonjour/BonjourTestSupport.h"
#include "tests/discovery/bonjour/RecordingBrowserDelegate.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

// Joins a simulated backend, a recording delegate and a browser on the current run loop. Nothing
// is delivered until a test spins that loop, so services can be published before start() without
// being missed.
struct Fixture {
    std::shared_ptr<SimulatedDNSSDBackend> backend = SimulatedDNSSDBackend::make();
    RecordingBonjourDelegate delegate;
    std::shared_ptr<TVKBonjourServiceBrowser> browser;

    Fixture() {
        TVKBonjourServices::registerClasses();
        browser = TVKBonjourServiceBrowser::make(backend);
        browser->setDelegate(&delegate);
        browser->scheduleInRunLoop(RunLoop::current());
    }
    // The browser holds a plain pointer to the delegate member, so it is cleared before the
    // members are destroyed.
    ~Fixture() { browser->setDelegate(nullptr); }
    // Returns the key because withdrawing a service and setting its resolve behaviour both need
    // the same name, type and domain again.
    DNSSDServiceKey publish(const QString &name, const QString &type, const QList<QByteArray> &txt) {
        const DNSSDServiceKey key{name, type, "local."};
        backend->publish(key, resolvedData(txt));
        return key;
    }
};

} // namespace

TEST(BonjourServiceBrowserTest, ReportsTypedServicesAndTheirRemoval) {
    Fixture f;
    // Of the six services published here, four are to be reported: both MFP entries, Scanner and
    // Old. The fax side is dropped after resolving, and _http._tcp. is not a type the browser
    // searches.
    f.publish("MFP", "_ipp._tcp.", {"ty=QZ Model 400", "Scan=T", "Fax=T", "rfo=ipp/fax"});
    f.publish("MFP", "_uscan._tcp.", {"ty=QZ Model 400"});
    f.publish("Scanner", "_uscan._tcp.", {"ty=QZ Skivorn 300"});
    const auto fax = f.publish("Shared Fax", "_riousbprint._tcp.", {"ty=QZ Model 400 Fax"});
    const auto lpd = f.publish("Old", "_printer._tcp.", {"rp=q"});
    f.publish("Other", "_http._tcp.", {});

    f.browser->start();
    EXPECT_TRUE(f.browser->isStarted());
    ASSERT_TRUE(f.browser->serviceBrowsers());
    // One browser runs per registered service type, so six searches start even though fewer types
    // are published.
    EXPECT_EQ(f.browser->serviceBrowsers()->size(), 6);
    EXPECT_EQ(f.delegate.willSearch, 6);
    // Waiting for four found services is not enough: the raw list must be empty too, which means
    // that no service, the fax included, is still waiting for its resolve.
    ASSERT_TRUE(
        spinUntil([&] { return f.delegate.found.size() == 4 && f.browser->rawNetServices().isEmpty(); }, 30s))
        << f.delegate.events.join(",").toStdString();
    // Gives a wrongly reported fifth service time to arrive before the count is checked again.
    spinFor(50ms);
    EXPECT_EQ(f.delegate.found.size(), 4u);
    EXPECT_FALSE(f.delegate.found.count("Shared Fax._riousbprint._tcp.local.")); // fax side dropped
    const auto scanner = f.delegate.found.at("Scanner._uscan._tcp.local.");
    EXPECT_FALSE(scanner->isPrintCapable());
    EXPECT_TRUE(scanner->isScanCapable());
    EXPECT_TRUE(f.delegate.found.at("MFP._ipp._tcp.local.")->isAirFaxCapable());
    EXPECT_EQ(f.browser->printServices().size(), 4);

    f.backend->withdraw(lpd);
    f.backend->withdraw(fax);
    ASSERT_TRUE(spinUntil(
        [&] { return f.delegate.has("-Old._printer._tcp.local.") && f.delegate.has("-nil"); }, 30s));
    EXPECT_FALSE(f.browser->printServices().contains("Old._printer._tcp.local."));

    // A second start starts nothing more; stop keeps what was reported.
    f.browser->start();
    // Still six, the count from the first start, so no second set of searches was begun.
    EXPECT_EQ(f.delegate.willSearch, 6);
    f.browser->stop();
    EXPECT_FALSE(f.browser->isStarted());
    EXPECT_EQ(f.delegate.didStop, 6);
    // Four were stored and Old was withdrawn, which leaves three. Stopping removes none of them.
    EXPECT_EQ(f.browser->printServices().size(), 3);
}

TEST(BonjourServiceBrowserTest, FilterUnresolvableAndEarlyRemoval) {
    Fixture f;
    f.browser->setNetServiceMatchingFilter([](const TVKBonjourService &s) { return s.isQZDeviceService(); });
    f.publish("Ours", "_ipp._tcp.", {"ty=QZ Model 400"});
    f.publish("Theirs", "_ipp._tcp.", {"ty=Other Laser", "usb_MFG=Other"});
    const auto failing = f.publish("Broken", "_ipp._tcp.", {"ty=QZ Model 400"});
    // A failed resolve takes the service off the raw list, while the Never behaviour set below
    // keeps its service there until it is withdrawn.
    f.backend->setResolveBehaviour(failing, SimulatedDNSSDBackend::ResolveBehaviour::Fail);
    const auto pending = f.publish("Slow", "_ipp._tcp.", {"ty=QZ Model 400"});
    f.backend->setResolveBehaviour(pending, SimulatedDNSSDBackend::ResolveBehaviour::Never);

    f.browser->start();
    // Ours is reported, Theirs is rejected by the filter and Broken fails, so Slow is the one left
    // in the raw list.
    ASSERT_TRUE(spinUntil([&] { return f.browser->rawNetServices().size() == 1; }, 30s));
    EXPECT_EQ(f.browser->rawNetServices().front()->name(), "Slow");
    EXPECT_EQ(f.delegate.events, QStringList{"+Ours._ipp._tcp.local."});

    // Removed before it resolved: reported with no service, and its resolve ends.
    f.backend->withdraw(pending);
    ASSERT_TRUE(spinUntil([&] { return f.delegate.has("-nil"); }, 30s));
    EXPECT_TRUE(f.browser->rawNetServices().isEmpty());
    // A failed or rejected service is reported with no service too.
    f.backend->withdraw(failing);
    f.backend->withdraw({"Theirs", "_ipp._tcp.", "local."});
    // The three are Slow, Broken and Theirs: a removal is announced even for a service the
    // delegate was never given.
    ASSERT_TRUE(spinUntil([&] { return f.delegate.events.count("-nil") == 3; }, 30s));
}

TEST(BonjourServiceBrowserTest, AnnouncedAgainReplacesTheStoredObject) {
    Fixture f;
    const auto key = f.publish("MFP", "_ipp._tcp.", {"ty=QZ Model 400"});
    f.browser->start();
    ASSERT_TRUE(spinUntil([&] { return f.delegate.found.size() == 1; }, 30s));
    // Holding this pointer keeps the first object alive, so the second cannot reuse its address
    // and the inequality below is meaningful.
    const auto first = f.browser->printServices().value("MFP._ipp._tcp.local.");
    f.backend->withdraw(key);
    // Published again under the same key with a new TXT record, before the loop has run, so the
    // removal and the new announcement are both handled in the next wait.
    f.backend->publish(key, resolvedData({"ty=QZ Model 500"}));
    // Three events are found, removed and found again. The number of found services would not show
    // this, since the identifier is the same both times.
    ASSERT_TRUE(spinUntil([&] { return f.delegate.events.size() == 3; }, 30s));
    const auto second = f.browser->printServices().value("MFP._ipp._tcp.local.");
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->humanReadableName(), "QZ Model 500");
}
