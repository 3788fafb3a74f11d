// The network info manager over a scripted dynamic store: Wi-Fi interface names from the keys,
// joined networks and power, the setup-network classes, reachability of the setup network, and
// the delayed change notification.
#include "netconfig/state/TVKNetworkInfoManager.h"
#include "platform/dispatch/RunLoop.h"
#include "tests/support/RunLoopWait.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

// A store whose keys and values a test sets; changes are reported when the test says so.
class ScriptedStore : public TVKDynamicStore {
public:
    // Looked up anew on each call, so a test may change the entries after the manager is built.
    // The values are plain variants so that malformed ones can be stored too.
    QList<QPair<QString, QVariant>> keys;
    // starts counts attempts, failed ones included.
    int starts = 0, stops = 0;
    QString watchedPattern;
    bool watchFails = false; // the store cannot watch (its source is gone)

    QStringList keysMatchingPattern(const QString &pattern) override {
        QStringList result;
        // Anchored so that a pattern has to match the whole key, as it does in the native store.
        const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
        for (const auto &[key, value] : keys)
            if (expression.match(key).hasMatch())
                result.append(key);
        return result;
    }
    QVariant propertiesForKey(const QString &key) override {
        for (const auto &[k, value] : keys)
            if (k == key)
                return value;
        // An invalid value stands for an unknown key.
        return {};
    }
    // Forwards to the overload below, so a start through either one is counted once.
    bool startMonitoringChangesForKey(const QString &pattern) override {
        return startMonitoringChangesForKey(pattern, RunLoop::main(), QString());
    }
    // The run loop is ignored, because change() calls the delegate directly on the caller's
    // thread.
    bool startMonitoringChangesForKey(const QString &pattern, const std::shared_ptr<RunLoop> &,
                                      const QString &) override {
        ++starts;
        watchedPattern = pattern;
        return !watchFails;
    }
    void stopMonitoringChanges() override { ++stops; }
    TVKDynamicStoreDelegate *delegate() const override { return delegate_; }
    void setDelegate(TVKDynamicStoreDelegate *delegate) override { delegate_ = delegate; }
    // Looks at the delegate alone, not at whether a watch was started. A delegate left set after a
    // stop or a failed start would therefore still receive changes.
    void change() {
        if (delegate_)
            delegate_->dynamicStoreDidChange(*this);
    }

private:
    // Not owned; whoever sets it has to clear it before being destroyed.
    TVKDynamicStoreDelegate *delegate_ = nullptr;
};

class FixedProvider : public TVKInterfaceProvider {
public:
    // Public so that a test can fill it after the manager has been given the provider.
    QList<TVKInterface> list;
    QList<TVKInterface> interfaces() const override { return list; }
};

// For "en1" this gives State:/Network/Interface/en1/AirPort.
QString airPort(const char *name) {
    return QStringLiteral("State:/Network/Interface/%1/AirPort").arg(QLatin1String(name));
}

// Without a name the SSID_STR entry is left out altogether, which differs from an entry holding an
// empty string. The name is a variant so that a test can pass a number.
QVariantMap wifi(bool power, const QVariant &ssid = {}) {
    QVariantMap value{{QStringLiteral("Power Status"), power}};
    if (ssid.isValid())
        value.insert(QStringLiteral("SSID_STR"), ssid);
    return value;
}

TVKInterface ipv4(const char *name, const char *address, const char *mask) {
    in_addr a{}, m{};
    inet_pton(AF_INET, address, &a);
    inet_pton(AF_INET, mask, &m);
    return TVKInterface(QString::fromLatin1(name), AF_INET, QByteArray(reinterpret_cast<const char *>(&a), 4),
                        QByteArray(reinterpret_cast<const char *>(&m), 4));
}

struct InfoManagerFixture {
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
    std::shared_ptr<FixedProvider> provider = std::make_shared<FixedProvider>();
    // Declared last because it is built from store and provider. The fixture keeps its own
    // references to both, so a test can go on changing what the manager reads.
    std::shared_ptr<TVKNetworkInfoManager> manager = TVKNetworkInfoManager::managerWithDynamicStore(store, provider);
};

TEST(NetworkInfoManager, InterfacesAndNetworkNamesFromTheStore) {
    InfoManagerFixture f;
    f.store->keys = {
        {airPort("en1"), wifi(true, QStringLiteral("HomeNet"))},
        {airPort("wlan0"), wifi(false, QStringLiteral("QZ-Setup-4711"))},
        {airPort("wlan1"), wifi(false, 42)},             // a name that is no string
        {airPort("wlan2"), wifi(false, QString(""))},   // an empty name
        {airPort("wlan3"), QVariant(QStringLiteral("not a dictionary"))},
        {QStringLiteral("State:/Network/Interface/eth0/Link"), QVariantMap{{QStringLiteral("Active"), true}}},
    };
    QStringList names;
    for (const TVKWiFiInterface &interface : f.manager->interfaces())
        names.append(interface.name());
    // Sorted, so the test does not depend on the order in which the interfaces are listed. The
    // eth0 Link key must add no name.
    names.sort();
    EXPECT_EQ(names, QStringList({"en1", "wlan0", "wlan1", "wlan2", "wlan3"}));
    // A second pass looks at two interfaces by name; the name list above has already shown that
    // both are present.
    for (const TVKWiFiInterface &interface : f.manager->interfaces()) {
        if (interface.name() == QLatin1String("en1")) {
            EXPECT_EQ(interface.SSID(), QStringLiteral("HomeNet"));
            EXPECT_EQ(interface.state(), 1);
        }
        if (interface.name() == QLatin1String("wlan1")) {
            EXPECT_FALSE(interface.SSID()) << "a name that is no string is none";
        }
    }
    // wlan1, wlan2 and wlan3 are listed as interfaces but add no network name, as theirs is a
    // number, empty or not in a dictionary. wlan0 does add its name although its power is off.
    EXPECT_EQ(f.manager->WiFiNetworkNames(), QSet<QString>({"HomeNet", "QZ-Setup-4711"}));
    EXPECT_EQ(f.manager->QZSetupNetworkNames(), QSet<QString>({"QZ-Setup-4711"}));
    EXPECT_EQ(f.manager->nonQZSetupNetworkNames(), QSet<QString>({"HomeNet"}));
    EXPECT_TRUE(f.manager->isConnectedToQZSetup());
    // True because of en1 alone; one powered interface is enough.
    EXPECT_TRUE(f.manager->isWiFiTurnedOn());
    // Network names are compared without regard to case here, whereas the setup-network class
    // below does depend on it.
    EXPECT_TRUE(f.manager->isConnectedToWirelessNetwork(QStringLiteral("homenet")));
    EXPECT_FALSE(f.manager->isConnectedToWirelessNetwork(QStringLiteral("OtherNet")));
    // No name matches nothing, even though some interfaces have no name either.
    EXPECT_FALSE(f.manager->isConnectedToWirelessNetwork(std::nullopt));

    // Emptying the store changes the answers at once, so the manager must not hold on to earlier
    // results.
    f.store->keys.clear();
    EXPECT_TRUE(f.manager->interfaces().isEmpty());
    EXPECT_FALSE(f.manager->isWiFiTurnedOn());
    EXPECT_FALSE(f.manager->isConnectedToWirelessNetwork(QStringLiteral("HomeNet")));
}

TEST(NetworkInfoManager, SetupNetworkClassesTable) {
    struct Case {
        std::optional<QString> name;
        bool setup, print, direct;
    };
    // The near misses mark the limits: "qz-setup-4711" differs in case, "QZ-Print" lacks the
    // hyphen and what follows it, and "My DIRECT" has the word in another place. No name belongs
    // to no class.
    const Case cases[] = {
        {QStringLiteral("QZ-Setup-4711"), true, false, false},
        {QStringLiteral("qz-setup-4711"), false, false, false},
        {QStringLiteral("QZ-Print-Office"), false, true, false},
        {QStringLiteral("QZ-Print"), false, false, false},
        {QStringLiteral("DIRECT-ab-QZ"), false, false, true},
        {QStringLiteral("My DIRECT"), false, false, false},
        {std::nullopt, false, false, false},
    };
    for (const Case &c : cases) {
        const QString label = c.name.value_or(QStringLiteral("(none)"));
        EXPECT_EQ(TVKNetworkInfoManager::isQZSetupNetwork(c.name), c.setup) << label.toStdString();
        EXPECT_EQ(TVKNetworkInfoManager::isQZPrintNetwork(c.name), c.print) << label.toStdString();
        EXPECT_EQ(TVKNetworkInfoManager::isQZDirectNetwork(c.name), c.direct) << label.toStdString();
    }
    // Without a store no manager is made, and the result is null.
    EXPECT_FALSE(TVKNetworkInfoManager::managerWithDynamicStore(nullptr, std::make_shared<FixedProvider>()));
}

TEST(NetworkInfoManager, TheSetupNetworkIsReachableThroughItsOwnInterfaceOnly) {
    struct Case {
        const char *name;
        QList<TVKInterface> interfaces;
        bool expected;
    };
    const Case cases[] = {
        {"the joined interface holds an address of the setup /24",
         {ipv4("wlan0", "192.168.223.20", "255.255.255.0")}, true},
        {"another mask", {ipv4("wlan0", "192.168.223.20", "255.255.0.0")}, false},
        {"another interface holds it", {ipv4("eth0", "192.168.223.20", "255.255.255.0")}, false},
        {"another subnet", {ipv4("wlan0", "192.168.1.20", "255.255.255.0")}, false},
        {"no address", {}, false},
    };
    for (const Case &c : cases) {
        InfoManagerFixture f;
        // eth0 is listed as a powered Wi-Fi interface too, but joined to HomeNet. The case with
        // the address on eth0 thus fails because of the network it is joined to, not because eth0
        // is unknown.
        f.store->keys = {{airPort("wlan0"), wifi(true, QStringLiteral("QZ-Setup-4711"))},
                         {airPort("eth0"), wifi(true, QStringLiteral("HomeNet"))}};
        f.provider->list = c.interfaces;
        EXPECT_EQ(f.manager->isReachable(), c.expected) << c.name;
    }
}

TEST(NetworkInfoManager, ABurstOfChangesGivesOneCallHalfASecondAfterTheLast) {
    InfoManagerFixture f;
    int calls = 0;
    f.manager->startMonitoringConfigurationChangesWithNotificationBlock([&] { ++calls; });
    EXPECT_TRUE(f.manager->isMonitoring());
    EXPECT_EQ(f.store->watchedPattern, QStringLiteral("State:/Network/Interface/.*/AirPort"));
    // A second start keeps the first block.
    int secondCalls = 0;
    f.manager->startMonitoringConfigurationChangesWithNotificationBlock([&] { ++secondCalls; });
    // Still 1: the second start was turned away before it got to the store.
    EXPECT_EQ(f.store->starts, 1);

    QElapsedTimer sinceLast;
    // The first change's call is pending when the second comes (no events run in between, so
    // the test holds however slow the machine is): it is replaced, not added to.
    f.store->change();
    f.store->change();
    // Started after the second change, since the delay has to count from the last change of the
    // burst.
    sinceLast.start();
    ASSERT_TRUE(test::spinUntil([&] { return calls > 0; }));
    // The limit lies 50 ms under the half second, as slack for an inexact timer.
    EXPECT_GE(sinceLast.elapsed(), 450) << "the call waits for the burst to end";
    // Longer than the half-second delay, so a call still pending from the first change would have
    // come by now.
    test::spinFor(800ms);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(secondCalls, 0);

    // A change followed by a stop calls nothing.
    f.store->change();
    f.manager->stopMonitoringConfigurationChanges();
    EXPECT_FALSE(f.manager->isMonitoring());
    EXPECT_EQ(f.store->stops, 1);
    // The manager has to withdraw as delegate, or the store would go on calling it.
    EXPECT_EQ(f.store->delegate(), nullptr);
    // Outlasts the delay of the change made just before the stop, whose pending call must have
    // been dropped.
    test::spinFor(800ms);
    EXPECT_EQ(calls, 1);

    // It may start again.
    f.manager->startMonitoringConfigurationChangesWithNotificationBlock([&] { ++secondCalls; });
    f.store->change();
    // The block refused earlier is now the active one; its count was 0 until here.
    ASSERT_TRUE(test::spinUntil([&] { return secondCalls == 1; }));
    f.manager->stopMonitoringConfigurationChanges();
}

// A watch the store cannot start is no watch: the manager says it is not monitoring, takes no
// change, and may be started again once the store can watch.
TEST(NetworkInfoManager, AFailedWatchIsNotMonitoring) {
    InfoManagerFixture f;
    f.store->watchFails = true;
    int calls = 0;
    // The outcome is read from isMonitoring() and the delegate, as the start itself reports
    // nothing here.
    f.manager->startMonitoringConfigurationChangesWithNotificationBlock([&] { ++calls; });
    EXPECT_FALSE(f.manager->isMonitoring());
    // Matters because change() needs no running watch, just a delegate.
    EXPECT_EQ(f.store->delegate(), nullptr);

    f.store->watchFails = false;
    f.manager->startMonitoringConfigurationChangesWithNotificationBlock([&] { ++calls; });
    EXPECT_TRUE(f.manager->isMonitoring()) << "a failed start leaves the way open for another";
    // Two attempts, the failed one included, so the retry did get through to the store.
    EXPECT_EQ(f.store->starts, 2);
    f.store->change();
    // Exactly one call: the block given to the failed start has the same effect on the counter and
    // must not run as well.
    ASSERT_TRUE(test::spinUntil([&] { return calls == 1; }));
    f.manager->stopMonitoringConfigurationChanges();
}

} // namespace
