// The Avahi backend when the client library cannot be loaded: its callers hear the backend's own
// errors, described by the loader, at the next pass, and nothing once they stopped.
#include "platform/dnssd/AvahiDNSSDBackend.h"
#include "platform/dnssd/AvahiLibrary.h"
#include "platform/foundation/SharedLibrary.h"
#include "tests/platform/dnssd/DNSSDRecordingDelegates.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

// A real failure of the loader, for a soname no system has.
Error missingLibraryError() {
    SharedLibrary missing("libavahi-client.so.999");
    return missing.error().value_or(Error());
}

std::shared_ptr<AvahiDNSSDBackend> backendWithoutLibrary() {
    return std::make_shared<AvahiDNSSDBackend>(Result<const AvahiLibrary *>(missingLibraryError()));
}

} // namespace

// The system's libraries load with every function the backend calls (the peer tests use them).
TEST(AvahiLibraryMissingTest, TheSystemsLibrariesLoad) {
    const Result<const AvahiLibrary *> &avahi = AvahiLibrary::load();
    ASSERT_TRUE(avahi.ok()) << avahi.error().localizedDescription().toStdString();
}

TEST(AvahiLibraryMissingTest, BrowsesFailWithTheLoadersDescription) {
    const QString description = missingLibraryError().localizedDescription();
    ASSERT_TRUE(description.contains("libavahi-client.so.999")) << description.toStdString();
    for (const DNSSDInterfaces interfaces : {DNSSDInterfaces::Any, DNSSDInterfaces::Loopback}) {
        SCOPED_TRACE(interfaces == DNSSDInterfaces::Any ? "any interface" : "loopback");
        RecordingBrowserDelegate delegate;
        auto browser = NetServiceBrowser::make(backendWithoutLibrary());
        browser->setDelegate(&delegate);
        browser->searchForServicesOfType("_ipp._tcp.", "local.", interfaces);
        // Not from inside the call that started the search.
        EXPECT_EQ(delegate.events, QStringList{"will"});
        ASSERT_TRUE(spinUntil([&] { return delegate.has("fail"); }, 30s));
        EXPECT_EQ(delegate.events, (QStringList{"will", "fail"}));
        EXPECT_EQ(delegate.lastError.value(DNSSDErrorKeys::ErrorCode).toInt(), DNSSDErrorCodes::Unknown);
        EXPECT_EQ(delegate.lastError.value(DNSSDErrorKeys::Description).toString(), description);
    }
}

TEST(AvahiLibraryMissingTest, ResolvesFailWithTheLoadersDescription) {
    RecordingServiceDelegate delegate;
    auto service = NetService::make({"Office", "_ipp._tcp.", "local."}, backendWithoutLibrary());
    service->setDelegate(&delegate);
    service->resolveWithTimeout(60s);
    EXPECT_EQ(delegate.failed, 0);
    ASSERT_TRUE(spinUntil([&] { return delegate.failed > 0; }, 30s));
    EXPECT_EQ(delegate.resolved, 0);
    EXPECT_EQ(delegate.lastError.value(DNSSDErrorKeys::ErrorCode).toInt(), DNSSDErrorCodes::NotFound);
    EXPECT_EQ(delegate.lastError.value(DNSSDErrorKeys::Description).toString(),
              missingLibraryError().localizedDescription());
}

TEST(AvahiLibraryMissingTest, NothingIsHeardAfterStop) {
    auto backend = backendWithoutLibrary();
    RecordingBrowserDelegate browserDelegate;
    auto browser = NetServiceBrowser::make(backend);
    browser->setDelegate(&browserDelegate);
    browser->searchForServicesOfType("_ipp._tcp.", "local.");
    RecordingServiceDelegate serviceDelegate;
    auto service = NetService::make({"Office", "_ipp._tcp.", "local."}, backend);
    service->setDelegate(&serviceDelegate);
    service->resolveWithTimeout(60s);
    browser->stop();
    service->stop();
    // A search started afterwards fails at a later pass than the stopped ones would have.
    RecordingBrowserDelegate laterDelegate;
    auto later = NetServiceBrowser::make(backend);
    later->setDelegate(&laterDelegate);
    later->searchForServicesOfType("_ipp._tcp.", "local.");
    ASSERT_TRUE(spinUntil([&] { return laterDelegate.has("fail"); }, 30s));
    EXPECT_EQ(browserDelegate.events, (QStringList{"will", "stop"}));
    EXPECT_EQ(serviceDelegate.failed, 0);
}

TEST(AvahiLibraryMissingTest, TheLocalHostNameIsUnknown) {
    EXPECT_TRUE(backendWithoutLibrary()->localHostName().isEmpty());
}
