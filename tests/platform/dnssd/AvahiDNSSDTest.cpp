// The Avahi backend against avahi-daemon in the isolated network, with services published by
// avahi-publish child processes (each ended by its own process id).
#include "platform/dnssd/AvahiDNSSDBackend.h"
#include "platform/dnssd/DNSSDSocketAddress.h"
#include "platform/dnssd/DNSSDTXTRecord.h"
#include "tests/platform/dnssd/DNSSDRecordingDelegates.h"
#include "tests/support/AvahiPublisher.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

QString uniqueName(const char *base) {
    // The process id keeps names apart when several test programs publish on one network: "Nobody"
    // in process 1234 becomes "Nobody 1234". The base must not contain a marker such as %1, since
    // the second arg() would replace it.
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(base)).arg(QCoreApplication::applicationPid());
}

} // namespace

TEST(AvahiDNSSDTest, BrowseResolveAndRemoval) {
    // Spaces, parentheses and brackets are there on purpose: the name has to come back from the
    // browse exactly as published.
    const QString name = uniqueName("QZ Model 400 (Floor 2) [3C4A92]");
    AvahiPublisher publisher(name, "_pdl-datastream._tcp", 9100,
                             {"ty=QZ Model 400", "note=Room 1", "flag", "UUID=ABC"});
    // Browsing starts once the service is announced, so a missing event cannot be blamed on a slow
    // publisher.
    ASSERT_TRUE(publisher.waitEstablished());

    auto backend = std::make_shared<AvahiDNSSDBackend>();
    RecordingBrowserDelegate browserDelegate;
    auto browser = NetServiceBrowser::make(backend);
    browser->setDelegate(&browserDelegate);
    browser->searchForServicesOfType("_pdl-datastream._tcp.", "local.");
    // The recorder notes a found service as "+name" and a removed one as "-name".
    ASSERT_TRUE(spinUntil([&] { return browserDelegate.has("+" + name); }, 60s))
        << browserDelegate.events.join(",").toStdString();
    std::shared_ptr<NetService> found;
    // Other services of this type may be on the network, so the one to resolve is picked by its
    // name.
    for (const auto &service : browserDelegate.found)
        if (service->name() == name)
            found = service;
    ASSERT_TRUE(found);
    // Published without a trailing dot, but reported with one, as in the type given to the search.
    EXPECT_EQ(found->type(), "_pdl-datastream._tcp.");
    EXPECT_EQ(found->domain(), "local.");
    // Found once, although avahi may see it on several interfaces and protocols.
    EXPECT_EQ(browserDelegate.events.count("+" + name), 1);

    RecordingServiceDelegate serviceDelegate;
    found->setDelegate(&serviceDelegate);
    found->resolveWithTimeout(60s);
    // Waits longer than the resolve's own 60 s, so a timeout arrives as a failure with its error
    // rather than as silence.
    ASSERT_TRUE(spinUntil([&] { return serviceDelegate.resolved + serviceDelegate.failed > 0; }, 90s));
    ASSERT_EQ(serviceDelegate.resolved, 1)
        << serviceDelegate.lastError.value(DNSSDErrorKeys::Description).toString().toStdString();
    EXPECT_EQ(found->port(), 9100);
    EXPECT_TRUE(found->hostName().endsWith(".local.")) << found->hostName().toStdString();
    const QString localHost = backend->localHostName();
    ASSERT_FALSE(localHost.isEmpty());
    // The backend's local name is the bare label, while the resolved name is fully qualified:
    // "office" is compared as "office.local.". Both sides are lowered because host names ignore
    // case.
    EXPECT_EQ(found->hostName().toLower(), localHost.toLower() + ".local.");

    const auto txt = DNSSDTXTRecord::dictionaryFromTXTRecordData(found->TXTRecordData());
    ASSERT_TRUE(txt);
    EXPECT_EQ(txt->value("ty"), QByteArray("QZ Model 400"));
    EXPECT_EQ(txt->value("note"), QByteArray("Room 1"));
    EXPECT_EQ(txt->value("UUID"), QByteArray("ABC"));
    // Published without an equals sign, so just the presence of the key is checked, not a value.
    EXPECT_TRUE(txt->contains("flag"));

    QStringList hosts;
    for (const QByteArray &address : found->addresses())
        hosts << DNSSDSocketAddress::numericHost(address);
    // Both address families of the host (avahi-daemon publishes ::1 on loopback too).
    EXPECT_TRUE(hosts.contains("127.0.0.1")) << hosts.join(",").toStdString();
    EXPECT_TRUE(hosts.contains("::1")) << hosts.join(",").toStdString();

    // Ends the publishing process. The browse is still running and must report the removal without
    // a new search.
    publisher.end();
    ASSERT_TRUE(spinUntil([&] { return browserDelegate.has("-" + name); }, 60s));
    browser->stop();
    EXPECT_EQ(browserDelegate.events.last(), "stop");
}

// Resolves on one session overlap, each answers exactly once with the service's data, and a
// second round started while the first round's resolvers are still being let go is answered
// once more, with nothing late from the first round.
TEST(AvahiDNSSDTest, ManyOverlappingResolvesEachAnswerOnce) {
    const QString name = uniqueName("QZ Model 400 many resolves");
    AvahiPublisher publisher(name, "_ipp._tcp", 631, {"ty=QZ Model 400"});
    ASSERT_TRUE(publisher.waitEstablished());

    constexpr int Count = 150; // two resolvers each: past the number the session lets wait
    auto backend = std::make_shared<AvahiDNSSDBackend>();
    std::vector<std::shared_ptr<NetService>> services;
    // Sized up front and not resized afterwards: each service is given the address of its element,
    // which a reallocation would leave dangling.
    std::vector<RecordingServiceDelegate> delegates(Count);
    for (int i = 0; i < Count; ++i) {
        services.push_back(NetService::make({name, "_ipp._tcp.", "local."}, backend));
        services.back()->setDelegate(&delegates[i]);
    }
    // Successes and failures both count as answers, so a failed resolve ends the wait at once and
    // is reported with its error below.
    const auto answers = [&] {
        int total = 0;
        for (const auto &d : delegates)
            total += d.resolved + d.failed;
        return total;
    };
    // The delegates' counts are not reset between rounds, so the expected total is 150 after the
    // first and 300 after the second. The same services are resolved again with no pause.
    for (int round = 1; round <= 2; ++round) {
        for (const auto &service : services)
            service->resolveWithTimeout(60s);
        ASSERT_TRUE(spinUntil([&] { return answers() == round * Count; }, 90s)) << round << ": " << answers();
        for (int i = 0; i < Count; ++i) {
            // The total alone could hide one service answered twice and another not at all;
            // checking each delegate rules that out.
            ASSERT_EQ(delegates[i].resolved, round)
                << i << ": " << delegates[i].lastError.value(DNSSDErrorKeys::Description).toString().toStdString();
            EXPECT_EQ(services[i]->port(), 631);
            QStringList hosts;
            for (const QByteArray &address : services[i]->addresses())
                hosts << DNSSDSocketAddress::numericHost(address);
            EXPECT_TRUE(hosts.contains("127.0.0.1")) << i << ": " << hosts.join(",").toStdString();
        }
    }
    // Keeps the loop running with no resolve outstanding, so that a late or repeated answer has
    // time to arrive and push the total past 300.
    spinFor(1500ms);
    EXPECT_EQ(answers(), 2 * Count);
}

TEST(AvahiDNSSDTest, ResolveOfAnAbsentServiceEndsWithTheCallersTimeout) {
    auto backend = std::make_shared<AvahiDNSSDBackend>();
    RecordingServiceDelegate delegate;
    auto service = NetService::make({uniqueName("Nobody"), "_ipp._tcp.", "local."}, backend);
    service->setDelegate(&delegate);
    // Nothing publishes this name, so the one-second timeout is what ends the resolve. The 30 s
    // wait merely bounds the test.
    service->resolveWithTimeout(1s);
    ASSERT_TRUE(spinUntil([&] { return delegate.failed > 0; }, 30s));
    EXPECT_EQ(delegate.resolved, 0);
    // The caller has to be able to tell an expired wait from other failures, so the code is
    // checked as well as the failure itself.
    EXPECT_EQ(delegate.lastError.value(DNSSDErrorKeys::ErrorCode).toInt(), DNSSDErrorCodes::Timeout);
}

TEST(AvahiDNSSDTest, LocalHostNameFromAnyThreadWithoutASession) {
    auto backend = std::make_shared<AvahiDNSSDBackend>();
    QString fromThread;
    // The first call on this backend comes from a plain thread that runs no loop, with no browse
    // or resolve started, so the lookup must work without either.
    std::thread worker([&] { fromThread = backend->localHostName(); });
    worker.join();
    EXPECT_FALSE(fromThread.isEmpty());
    // The test thread must get the same answer as the worker; the join above makes its string
    // ready to read.
    EXPECT_EQ(backend->localHostName(), fromThread);
}
