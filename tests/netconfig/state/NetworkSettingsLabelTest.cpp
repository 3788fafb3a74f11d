// The network-settings description: the label of one service as a table of configurations and
// reachability answers, the servers a configuration names, the choice of services, and the
// tracker sending one event (or none while collection is off) over simulated services and
// routes.
#include "netconfig/state/TVKNetworkServiceSettings.h"
#include "netconfig/state/TVKNetworkSettingsTracker.h"
#include "platform/netstate/SimulatedHostPathBackend.h"
#include "platform/netstate/SimulatedNetworkServiceSource.h"
#include "platform/netstate/SimulatedNetworkStateBackend.h"
#include "tests/netconfig/state/FixedInterfaces.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/RunLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap m;
    for (const auto &[key, value] : entries)
        m.insert(key, value);
    return m;
}

QVariantList list(std::initializer_list<const char *> values) {
    QVariantList l;
    for (const char *value : values)
        l.append(QString::fromLatin1(value));
    return l;
}

const QVariantMap DhcpV4 = map({{"ConfigMethod", "DHCP"}});
const QVariantMap AutoV6 = map({{"ConfigMethod", "Automatic"}});
const QVariantMap Dns = map({{"ServerAddresses", list({"192.168.1.1"})}});

QVariantMap manualV4(bool address, bool mask, const char *router) {
    QVariantMap m = map({{"ConfigMethod", "Manual"}});
    if (address)
        m.insert(QStringLiteral("Addresses"), list({"192.168.1.20"}));
    if (mask)
        m.insert(QStringLiteral("SubnetMasks"), list({"255.255.255.0"}));
    if (router)
        m.insert(QStringLiteral("Router"), QString::fromLatin1(router));
    return m;
}

TEST(NetworkServiceSettings, LabelTable) {
    const TVKNetworkServiceSettings::Reachabilities reach{
        {QStringLiteral("192.168.1.254"), 1}, {QStringLiteral("192.168.1.253"), 2},
        {QStringLiteral("192.168.1.252"), 0}, {QStringLiteral("proxy.lan"), 1},
        {QStringLiteral("ftp.lan"), 1},       {QStringLiteral("down.lan"), 2},
        {QStringLiteral("late.lan"), 0}};
    struct Case {
        const char *name;
        QVariantMap configuration;
        const char *label;
    };
    const Case cases[] = {
        {"DHCP, automatic IPv6, DNS, no proxies",
         map({{"IPv4", DhcpV4}, {"IPv6", AutoV6}, {"DNS", Dns}}),
         "en0[IPv6:Automatic;IPv4:DHCP;DNS+]"},
        {"no configuration at all", {}, "en0[;]"},
        {"an empty IPv6 entry is left out", map({{"IPv4", DhcpV4}, {"IPv6", QVariantMap()}}), "en0[;IPv4:DHCP]"},
        {"no DNS servers listed", map({{"IPv4", DhcpV4}, {"DNS", map({{"ServerAddresses", QVariantList()}})}}),
         "en0[;IPv4:DHCP]"},
        {"manual without address", map({{"IPv4", manualV4(false, true, "192.168.1.254")}}), "en0[;IPv4:Manual-NoAddr]"},
        {"manual without mask", map({{"IPv4", manualV4(true, false, "192.168.1.254")}}), "en0[;IPv4:Manual-NoMask]"},
        {"manual without router", map({{"IPv4", manualV4(true, true, nullptr)}}), "en0[;IPv4:Manual-NoRouter]"},
        {"manual with an empty router", map({{"IPv4", manualV4(true, true, "")}}), "en0[;IPv4:Manual-NoRouter]"},
        {"manual, router reachable", map({{"IPv4", manualV4(true, true, "192.168.1.254")}}), "en0[;IPv4:Manual+]"},
        {"manual, router not reachable", map({{"IPv4", manualV4(true, true, "192.168.1.253")}}),
         "en0[;IPv4:Manual-RouterUnreachable]"},
        {"manual, router without answer in time", map({{"IPv4", manualV4(true, true, "192.168.1.252")}}),
         "en0[;IPv4:Manual-RouterNotVerified]"},
        {"manual, router never checked", map({{"IPv4", manualV4(true, true, "192.168.1.251")}}),
         "en0[;IPv4:Manual-RouterNotVerified]"},
        {"manual in other case, IPv6 with a prefix length",
         map({{"IPv6", map({{"ConfigMethod", "manual"},
                            {"Addresses", list({"2001:db8::5"})},
                            {"PrefixLength", QVariantList{64}},
                            {"Router", "192.168.1.254"}})}}),
         "en0[IPv6:manual+;]"},
        {"HTTPS missing, FTP reachable, no local bypass",
         map({{"IPv4", DhcpV4},
              {"Proxies", map({{"HTTPSEnable", 1}, {"HTTPSProxy", ""}, {"HTTPSPort", 443},
                               {"FTPEnable", 1}, {"FTPProxy", "ftp.lan"}, {"FTPPort", 21},
                               {"ExceptionsList", list({"*.lan"})}})}}),
         "en0[;IPv4:DHCP;Proxy:HTTPS Missing FTP+ NoLocalBP]"},
        {"all three proxies, marks, local bypass",
         map({{"Proxies", map({{"HTTPSEnable", 1}, {"HTTPSProxy", "down.lan"}, {"HTTPSPort", 443},
                               {"HTTPEnable", 1}, {"HTTPProxy", "late.lan"}, {"HTTPPort", 3128},
                               {"FTPEnable", 1}, {"FTPProxy", "unasked.lan"}, {"FTPPort", 21},
                               {"ExceptionsList", list({"localhost", "*.local"})}})}}),
         "en0[;;Proxy:HTTPS- HTTP? FTP?]"},
        {"a proxy without port is missing; disabled ones are left out",
         map({{"Proxies", map({{"HTTPSEnable", 0}, {"HTTPSProxy", "proxy.lan"}, {"HTTPSPort", 443},
                               {"HTTPEnable", 1}, {"HTTPProxy", "proxy.lan"}, {"HTTPPort", 0}})}}),
         "en0[;;Proxy:HTTP Missing NoLocalBP]"},
        {"no proxy enabled", map({{"Proxies", map({{"HTTPEnable", 0}, {"HTTPProxy", "proxy.lan"}, {"HTTPPort", 80}})}}),
         "en0[;]"},
    };
    for (const Case &c : cases) {
        const TVKNetworkServiceSettings settings(QStringLiteral("en0"), c.configuration);
        EXPECT_EQ(settings.stringRepresentationWithHostsReacabilities(reach), QLatin1String(c.label)) << c.name;
    }
}

TEST(NetworkServiceSettings, ReferredServers) {
    const TVKNetworkServiceSettings settings(
        QStringLiteral("wlan0"),
        map({{"IPv4", manualV4(true, true, "192.168.1.254")},
             {"IPv6", map({{"ConfigMethod", "Automatic"}, {"Router", ""}})},
             {"DNS", map({{"ServerAddresses", list({"192.168.1.1", "2001:db8::53"})}})},
             {"Proxies", map({{"HTTPSEnable", 1}, {"HTTPSProxy", ""}, {"HTTPEnable", 1}, {"HTTPProxy", "proxy.lan"},
                              {"FTPEnable", 0}, {"FTPProxy", "ftp.lan"}})}}));
    EXPECT_EQ(settings.referredServers(),
              (QSet<QString>{QStringLiteral("192.168.1.254"), QStringLiteral("192.168.1.1"),
                             QStringLiteral("2001:db8::53"), QStringLiteral("proxy.lan")}));
    EXPECT_TRUE(TVKNetworkServiceSettings(QStringLiteral("en0"), {}).referredServers().isEmpty());
}

NetworkServiceState service(const char *interface, bool ethernetClass = true, bool enabled = true) {
    NetworkServiceState s;
    s.interfaceName = QLatin1String(interface);
    s.ethernetClass = ethernetClass;
    s.enabled = enabled;
    s.ipv4 = NetworkIpConfiguration{QStringLiteral("DHCP"), {}, {}, {}, std::nullopt};
    return s;
}

TEST(NetworkServiceSettings, OnlyEnabledEthernetClassServicesOfPresentInterfacesAreDescribed) {
    const QList<NetworkServiceState> services = {
        service("wlan0"),                // Wi-Fi only machine: its Wi-Fi is described
        service("eth0", true, false),    // disabled
        service("eth1"),                 // interface not present
        service("wg0", false),           // a tunnel
        service("enp3s0"),
    };
    const QSet<QString> present{QStringLiteral("wlan0"), QStringLiteral("eth0"), QStringLiteral("wg0"),
                                QStringLiteral("enp3s0"), QStringLiteral("lo")};
    QStringList names;
    for (const TVKNetworkServiceSettings &s : TVKNetworkServiceSettings::networkServicesSettingsForServices(services, present))
        names.append(s.interfaceName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("wlan0"), QStringLiteral("enp3s0")}));
}

TEST(NetworkServiceSettings, ConfigurationFromAServiceState) {
    NetworkServiceState s = service("wlan0");
    s.ipv4 = NetworkIpConfiguration{QStringLiteral("Manual"), {QStringLiteral("192.168.1.20")},
                                    {QStringLiteral("255.255.255.0")}, {}, QStringLiteral("192.168.1.1")};
    s.ipv6 = NetworkIpConfiguration{QStringLiteral("Automatic"), {}, {}, {}, std::nullopt};
    s.dnsServers = QStringList{QStringLiteral("192.168.1.1")};
    NetworkProxyConfiguration proxies;
    proxies.http = {true, QStringLiteral("proxy.lan"), 3128};
    proxies.exceptions = {QStringLiteral("*.local")};
    s.proxies = proxies;
    const TVKNetworkServiceSettings settings(s.interfaceName, TVKNetworkServiceSettings::configurationForService(s));
    EXPECT_EQ(settings.stringRepresentationWithHostsReacabilities(
                  {{QStringLiteral("192.168.1.1"), 1}, {QStringLiteral("proxy.lan"), 2}}),
              QStringLiteral("wlan0[IPv6:Automatic;IPv4:Manual+;DNS+;Proxy:HTTP-]"));
    EXPECT_EQ(settings.referredServers(), (QSet<QString>{QStringLiteral("192.168.1.1"), QStringLiteral("proxy.lan")}));
}

struct Event {
    QString category, action, label;
};

TEST(NetworkSettingsTracker, SendsOneEventWithTheJoinedLabelAfterTheCheck) {
    auto source = std::make_shared<SimulatedNetworkServiceSource>();
    NetworkServiceState wired = service("eth0");
    wired.ipv4 = NetworkIpConfiguration{QStringLiteral("Manual"), {QStringLiteral("192.168.1.20")},
                                        {QStringLiteral("255.255.255.0")}, {}, QStringLiteral("10.1.1.1")};
    NetworkServiceState wifi = service("wlan0");
    wifi.ipv6 = NetworkIpConfiguration{QStringLiteral("Automatic"), {}, {}, {}, std::nullopt};
    wifi.dnsServers = QStringList{QStringLiteral("192.168.1.1")};
    NetworkProxyConfiguration proxies;
    proxies.https = {true, QStringLiteral("proxy.example"), 8443};
    wifi.proxies = proxies;
    source->setNetworkServices({wired, service("eth1"), wifi});

    auto paths = std::make_shared<SimulatedHostPathBackend>();
    paths->setName(QStringLiteral("proxy.example"), {IPAddress::fromText(u"172.16.0.8")});
    paths->addRoute(IPAddress::fromText(u"172.16.0.0"), 12);
    auto links = std::make_shared<SimulatedNetworkStateBackend>();
    links->setLinks({{QStringLiteral("eth0"), true}, {QStringLiteral("wlan0"), true}});
    auto interfaces = std::make_shared<FixedInterfaces>(QStringList{QStringLiteral("eth0"), QStringLiteral("wlan0")});

    bool enabled = false;
    QList<Event> events;
    int dispatches = 0;
    QStringList checkedHosts;
    TVKNetworkSettingsTracker tracker(
        {[&] { return enabled; },
         [&](const QString &category, const QString &action, const QString &label) {
             events.append({category, action, label});
         },
         [&] { ++dispatches; }},
        source, interfaces, [&](const QStringList &hosts) {
            checkedHosts = hosts;
            return TVKNetworkHostReachabilityChecker::make(hosts, interfaces, links, paths);
        });

    tracker.trackUserNetworkSettingsForErrorEvent(QStringLiteral("DeviceNotFound"));
    test::spinFor(100ms);
    EXPECT_TRUE(events.isEmpty()) << "collection is off";
    EXPECT_TRUE(checkedHosts.isEmpty()) << "nothing is read while collection is off";

    enabled = true;
    tracker.trackUserNetworkSettingsForErrorEvent(QStringLiteral("DeviceNotFound"));
    ASSERT_TRUE(test::spinUntil([&] { return !events.isEmpty(); }, 30s));
    EXPECT_EQ(checkedHosts, (QStringList{QStringLiteral("10.1.1.1"), QStringLiteral("192.168.1.1"),
                                         QStringLiteral("proxy.example")}));
    EXPECT_EQ(events.first().category, QStringLiteral("NetworkSettings"));
    EXPECT_EQ(events.first().action, QStringLiteral("DeviceNotFound"));
    EXPECT_EQ(events.first().label, QStringLiteral("eth0[;IPv4:Manual-RouterUnreachable]; "
                                                   "wlan0[IPv6:Automatic;IPv4:DHCP;DNS+;Proxy:HTTPS+ NoLocalBP]"));
    EXPECT_EQ(dispatches, 1);
    test::spinFor(100ms);
    EXPECT_EQ(events.size(), 1);
}

TEST(NetworkSettingsTracker, NoServicesGiveAnEmptyLabel) {
    auto source = std::make_shared<SimulatedNetworkServiceSource>();
    QList<Event> events;
    TVKNetworkSettingsTracker tracker(
        {[] { return true; },
         [&](const QString &category, const QString &action, const QString &label) {
             events.append({category, action, label});
         },
         {}},
        source, std::make_shared<FixedInterfaces>(QStringList{}));
    tracker.trackUserNetworkSettingsForErrorEvent(QStringLiteral("WiFiConfigurationError"));
    ASSERT_TRUE(test::spinUntil([&] { return !events.isEmpty(); }, 30s));
    EXPECT_EQ(events.first().label, QString());
}

// A source whose read waits until it is released (or HoldLimit has passed), as a system bus slow
// to answer would.
class HeldNetworkServiceSource : public INetworkServiceSource {
public:
    static constexpr std::chrono::seconds HoldLimit{10};
    QList<NetworkServiceState> networkServices() const override {
        std::unique_lock lock(mutex_);
        reading_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, HoldLimit, [this] { return released_; });
        NetworkServiceState wired;
        wired.interfaceName = QStringLiteral("eth0");
        wired.ethernetClass = true;
        wired.ipv4 = NetworkIpConfiguration{QStringLiteral("DHCP"), {}, {}, {}, std::nullopt};
        return {wired};
    }
    bool isReading() const {
        std::lock_guard lock(mutex_);
        return reading_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool reading_ = false;
    bool released_ = false;
};

// The services are read off the calling thread: the call returns while the read is held, the
// caller's loop keeps turning, and the event is sent on the calling thread once the read ends.
TEST(NetworkSettingsTracker, ASlowReadHoldsNeitherTheCallNorItsThread) {
    auto source = std::make_shared<HeldNetworkServiceSource>();
    QList<Event> events;
    Qt::HANDLE sentOn = nullptr;
    TVKNetworkSettingsTracker tracker(
        {[] { return true; },
         [&](const QString &category, const QString &action, const QString &label) {
             sentOn = QThread::currentThreadId();
             events.append({category, action, label});
         },
         {}},
        source, std::make_shared<FixedInterfaces>(QStringList{QStringLiteral("eth0")}));
    test::MainLoopStallMeter meter;
    QElapsedTimer call;
    call.start();
    tracker.trackUserNetworkSettingsForErrorEvent(QStringLiteral("DeviceNotFound"));
    EXPECT_LT(call.elapsed(), 5000) << "the call waited for the read";
    ASSERT_TRUE(test::pollUntil([&] { return source->isReading(); }, 30s)) << "the services were not read";
    test::spinFor(200ms);
    EXPECT_TRUE(events.isEmpty()) << "sent before the read ended";
    EXPECT_LT(meter.longestStall(), 5s);
    source->release();
    ASSERT_TRUE(test::spinUntil([&] { return !events.isEmpty(); }, 30s));
    EXPECT_EQ(sentOn, QThread::currentThreadId()) << "the event is sent on the calling thread";
    EXPECT_EQ(events.first().label, QStringLiteral("eth0[;IPv4:DHCP]"));
}

// Quitting does not wait for a collection whose check still waits on a name that never
// answers: the application object goes within moments, not after the collection's wait limit.
// In a child process of its own, which destroys its application object and exits with 0 when
// that took less than half the wait limit.
[[noreturn]] void quitWithACheckInProgress() {
    auto paths = std::make_shared<SimulatedHostPathBackend>();
    paths->setSilentName(QStringLiteral("silent.example"));
    auto links = std::make_shared<SimulatedNetworkStateBackend>();
    auto interfaces = std::make_shared<FixedInterfaces>(QStringList{QStringLiteral("eth0")});
    auto source = std::make_shared<SimulatedNetworkServiceSource>();
    NetworkServiceState wired;
    wired.interfaceName = QStringLiteral("eth0");
    wired.ethernetClass = true;
    NetworkProxyConfiguration proxies;
    proxies.https = {true, QStringLiteral("silent.example"), 8443};
    wired.proxies = proxies;
    source->setNetworkServices({wired});
    std::atomic<bool> checking = false;
    TVKNetworkSettingsTracker tracker(
        {[] { return true; }, [](const QString &, const QString &, const QString &) {}, {}}, source,
        interfaces, [&](const QStringList &hosts) {
            checking = true;
            return TVKNetworkHostReachabilityChecker::make(hosts, interfaces, links, paths, 1h);
        });
    tracker.trackUserNetworkSettingsForErrorEvent(QStringLiteral("DeviceNotFound"));
    if (!test::pollUntil([&] { return checking.load(); }, 30s))
        std::_Exit(2);
    QElapsedTimer quitting;
    quitting.start();
    QCoreApplication::instance()->~QCoreApplication();
    std::_Exit(quitting.elapsed() < TVKNetworkSettingsTracker::CheckWaitLimit.count() * 500 ? 0 : 3);
}

TEST(NetworkSettingsTrackerDeathTest, QuittingDoesNotWaitForACheckInProgress) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWithACheckInProgress(), ::testing::ExitedWithCode(0), "");
}

} // namespace
