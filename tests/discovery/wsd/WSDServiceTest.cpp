// The WS-Discovery service: identity and names, the address chosen from the interfaces the
// device answered through, same-device tests, the archive form and IPP resolving with its
// plain-then-secure order (scripted clients).
#include "discovery/ipp/TVKIPPClient.h"
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "discovery/sockets/TVKSocketAddress.h"
#include "discovery/wsd/TVKWSDiscoveryService.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "tests/discovery/support/ServiceResolveRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <net/if.h>
#include <netinet/in.h>
#include <thread>

using namespace pravon;
using namespace pravon::test;

namespace {

// Builds the response most tests here start from. The UUID and model name are the same in each
// result, so two infos with different addresses still describe one device until a test changes
// deviceUUID. The result is a mutable shared object: tests edit its fields before they give it to
// a service.
std::shared_ptr<TVKWSDiscoveryResponseInfo> info(QSet<QString> v4, QSet<QString> v6, QString host = {}) {
    auto i = std::make_shared<TVKWSDiscoveryResponseInfo>();
    i->deviceUUID = QStringLiteral("uuid-1");
    i->modelName = QStringLiteral("QZ Model 400");
    i->IPv4Addresses = std::move(v4);
    i->IPv6Addresses = std::move(v6);
    i->hostName = std::move(host);
    i->printCapable = true;
    return i;
}

// An interface info whose sender is `address` (IPv6 link-local senders carry the scope of `zone`).
TVKWSDiscoveryInterfaceInfo via(const QString &interface, const QString &address, const QString &zone = {}) {
    const int family = address.contains(':') ? AF_INET6 : AF_INET;
    // The result is dereferenced unchecked, so address must be a literal that converts for the
    // family chosen above.
    QByteArray sender = *TVKSockaddrDataFromHost(family, address, 3702);
    if (!zone.isEmpty()) {
        // Give a zone only with an IPv6 address: an IPv4 socket address is shorter than
        // sockaddr_in6, and the scope would be written past its end. An interface name the system
        // doesn't know yields index 0, which means no scope.
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(sender.data());
        in6->sin6_scope_id = if_nametoindex(zone.toLatin1().constData());
    }
    return TVKWSDiscoveryInterfaceInfo(interface, std::uint8_t(family), sender);
}

// A client without a network: starting it only stores the completion, and the test decides through
// finish() when and how the query ends. The stored completion is also the resolving state, so a
// client that was created but never started reports false.
class ScriptedClient : public TVKIPPClient {
public:
    explicit ScriptedClient(QUrl uri) : TVKIPPClient(std::move(uri)) {}
    void startResolvingWithCompletion(Completion completion) override { completion_ = std::move(completion); }
    // Drops the completion without calling it, so a cancelled query reports nothing through this
    // client; the flag lets a test see that the cancel arrived.
    void cancel() override {
        cancelled = true;
        completion_ = nullptr;
    }
    bool isResolving() const override { return bool(completion_); }
    // Call it only while a query is pending. Null data is delivered together with an error, real
    // data without one.
    void finish(std::shared_ptr<TVKIPPDeviceData> data) {
        // The completion is moved to a local first, so it stays alive while it runs even if it
        // cancels this client or starts another one.
        auto completion = std::move(completion_);
        completion(data, data ? std::nullopt : std::optional<Error>(Error(QStringLiteral("test"), 1)));
    }
    bool cancelled = false;

private:
    Completion completion_;
};

} // namespace

// The part in brackets is the first of host name, IPv4, IPv6 and UUID that the response has; each
// row takes away or swaps what the row before relied on, down to "[uuid-1]" when no address is
// left.
TEST(WSDService, IdentifierTable) {
    const struct {
        const char *label;
        std::shared_ptr<TVKWSDiscoveryResponseInfo> info;
        QString identifier;
    } cases[] = {
        {"host name", info({QStringLiteral("10.0.0.5")}, {}, QStringLiteral("QZ-400")), "QZ Model 400 [QZ-400]._wsd."},
        {"IPv4 before IPv6", info({QStringLiteral("10.0.0.5")}, {QStringLiteral("2001:db8::5")}),
         "QZ Model 400 [10.0.0.5]._wsd."},
        {"only IPv6", info({}, {QStringLiteral("2001:db8::5")}), "QZ Model 400 [2001:db8::5]._wsd."},
        {"UUID last", info({}, {}), "QZ Model 400 [uuid-1]._wsd."},
    };
    for (const auto &c : cases) {
        auto service = std::make_shared<TVKWSDiscoveryService>(c.info);
        EXPECT_EQ(service->identifier(), c.identifier) << c.label;
    }
    auto nameless = info({QStringLiteral("10.0.0.5")}, {});
    nameless->modelName.clear();
    EXPECT_EQ(TVKWSDiscoveryService(nameless).humanReadableName(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(TVKWSDiscoveryService(nameless).identifier(), QStringLiteral("10.0.0.5 [10.0.0.5]._wsd."));
}

TEST(WSDService, MostProperAddress) {
    const QString linkLocal = QStringLiteral("fe80::1:2");
    const struct {
        const char *label;
        QList<TVKWSDiscoveryInterfaceInfo> interfaces;
        std::shared_ptr<TVKWSDiscoveryResponseInfo> info;
        QString address;
    } cases[] = {
        {"IPv4 sender", {via("en0", "10.0.0.5")}, info({"10.0.0.5", "10.0.0.6"}, {}), "10.0.0.5"},
        {"unknown sender: any IPv4", {via("en0", "10.9.9.9")}, info({"10.0.0.6"}, {"2001:db8::1"}), "10.0.0.6"},
        {"later known sender replaces the earlier", {via("en0", "10.0.0.5"), via("en1", "10.0.0.6")},
         info({"10.0.0.5", "10.0.0.6"}, {}), "10.0.0.6"},
        // A link-local sender counts only through a wired or Wi-Fi zone; loop-back is neither.
        {"link-local sender of another zone", {via("lo", linkLocal, "lo")}, info({"10.0.0.6"}, {linkLocal}),
         "10.0.0.6"},
        {"no interfaces, only link-local", {}, info({}, {linkLocal}), linkLocal},
        {"no interfaces, global IPv6 first", {}, info({}, {linkLocal, "2001:db8::9"}), "2001:db8::9"},
    };
    for (const auto &c : cases) {
        TVKWSDiscoveryService service(c.info);
        // An absent address becomes an empty string, so a row without a result fails with its
        // label instead of dereferencing an empty optional.
        EXPECT_EQ(service.mostProperAddressForInterfaceInfo(c.interfaces).value_or(QString()), c.address) << c.label;
    }
    EXPECT_FALSE(TVKWSDiscoveryService(info({}, {})).mostProperAddressForInterfaceInfo({}).has_value());
}

// Of the three updates only the first adds an entry: the second equals it although its sender
// differs, and an empty optional is ignored.
TEST(WSDService, InterfacesAndSameDevice) {
    TVKWSDiscoveryService service(info({"10.0.0.5"}, {}));
    service.updateWithServiceInterfaceInfo(via("en0", "10.0.0.5"));
    service.updateWithServiceInterfaceInfo(via("en0", "10.0.0.7")); // equal: same name and family
    service.updateWithServiceInterfaceInfo(std::nullopt);
    ASSERT_EQ(service.interfaceInfoList().size(), 1);
    // One common interface is enough: en0 matches although en1 was never seen.
    EXPECT_TRUE(service.isDiscoveredViaOneFromInterfaces({QStringLiteral("en0"), QStringLiteral("en1")}));
    EXPECT_FALSE(service.isDiscoveredViaOneFromInterfaces({QStringLiteral("en1")}));

    auto otherInfo = info({"10.0.0.5"}, {});
    otherInfo->deviceUUID = QStringLiteral("uuid-2");
    TVKWSDiscoveryService sameAddressOtherUUID(otherInfo);
    EXPECT_FALSE(service.belongsToSameDeviceWithService(&sameAddressOtherUUID));
    TVKWSDiscoveryService sameUUID(info({"10.0.0.99"}, {}));
    EXPECT_TRUE(service.belongsToSameDeviceWithService(&sameUUID));
    EXPECT_FALSE(service.belongsToSameDeviceWithService(nullptr));
    EXPECT_EQ(service.deviceUUID(), QByteArray("uuid-1"));
    EXPECT_EQ(service.priority(), 500u);
    EXPECT_EQ(service.serviceType(), quint64(TVKService::WSDiscovery));
}

TEST(WSDService, InterfacesAndIPPDataArriveWhileAnotherThreadReads) {
    // The browsing thread adds what it learns while the main thread reads the service.
    auto service = std::make_shared<TVKWSDiscoveryService>(info({"10.0.0.5"}, {}));
    auto data = std::make_shared<TVKIPPDeviceData>();
    // The names en0 to en1499 all differ, so no update is merged as equal and the final count must
    // be exactly this number.
    constexpr int Interfaces = 1500;
    std::atomic<bool> done{false};
    std::thread browsing([&] {
        for (int i = 0; i < Interfaces; ++i)
            service->updateWithServiceInterfaceInfo(via(QStringLiteral("en%1").arg(i), QStringLiteral("10.0.0.5")));
        service->updateWithIPPData(data);
        // Set after the last update, so the reading loop overlaps the writes for as long as they
        // go on.
        done = true;
    });
    qsizetype seen = 0;
    while (!done) {
        seen = std::max(seen, service->interfaceInfoList().size());
        // The result is dropped here and for the name below: the calls are there to read while the
        // list and the IPP data change.
        service->isDiscoveredViaOneFromInterfaces({QStringLiteral("en7")});
        EXPECT_EQ(service->deviceURL().value_or(QUrl()).host(), QStringLiteral("10.0.0.5"));
        service->makeAndModelName();
    }
    // The thread uses this function's locals by reference, so it must end before they do; the
    // exact checks below also need its last update.
    browsing.join();
    EXPECT_EQ(service->interfaceInfoList().size(), Interfaces);
    EXPECT_TRUE(service->isDiscoveredViaOneFromInterfaces({QStringLiteral("en7")}));
    EXPECT_EQ(service->IPPData(), data);
    // Only an upper bound holds: how many rounds the reader gets, and what it sees in them,
    // depends on scheduling.
    EXPECT_LE(seen, Interfaces);
}

TEST(WSDService, ArchiveKeepsTheResponseOnly) {
    TVKWSDiscoveryService::registerCodingClasses();
    auto service = std::make_shared<TVKWSDiscoveryService>(info({"10.0.0.5"}, {}, QStringLiteral("QZ-400")));
    // Added so that the empty list after decoding shows that interfaces are left out of the
    // archive.
    service->updateWithServiceInterfaceInfo(via("en0", "10.0.0.5"));
    const auto data = KeyedArchiver::archivedData(std::static_pointer_cast<ICoding>(service));
    ASSERT_TRUE(data.ok());
    // Both classes must be listed, since the archived service contains its response info.
    const auto decoded = KeyedUnarchiver::unarchivedObjectOfClass<TVKWSDiscoveryService>(
        data.value(), {TVKWSDiscoveryService::ClassName, TVKWSDiscoveryResponseInfo::ClassName});
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value()->identifier(), service->identifier());
    EXPECT_TRUE(decoded.value()->interfaceInfoList().isEmpty());
    EXPECT_FALSE(decoded.value()->isResolved());
    EXPECT_EQ(decoded.value()->printSystemURL()->toString(), QStringLiteral("ipp://10.0.0.5"));
}

TEST(WSDService, ResolvesPlainThenSecure) {
    auto service = std::make_shared<TVKWSDiscoveryService>(info({"10.0.0.5"}, {}));
    QList<std::shared_ptr<ScriptedClient>> clients;
    QList<bool> secureFlags;
    // Records each client in the order of creation, so index 0 is the plain one and index 1 the
    // secure one. The queue must bring its own leading slash, as in "/ipp/print", because the
    // format puts none after the port.
    service->setIPPClientFactory([&](const QString &host, qint64 port, const QString &queue, bool secure) {
        auto client = std::make_shared<ScriptedClient>(
            QUrl(QStringLiteral("%1://%2:%3%4").arg(secure ? "ipps" : "ipp", host).arg(port).arg(queue)));
        clients.append(client);
        secureFlags.append(secure);
        return client;
    });
    ServiceResolveRecorder delegate;
    service->setDelegate(&delegate);
    service->startResolving();
    // Both clients are made up front, but only the first is started.
    ASSERT_EQ(clients.size(), 2);
    EXPECT_EQ(secureFlags, (QList<bool>{false, true}));
    EXPECT_EQ(clients[0]->printerURI().toString(), QStringLiteral("ipp://10.0.0.5:631/ipp/print"));
    EXPECT_TRUE(clients[0]->isResolving());
    EXPECT_FALSE(clients[1]->isResolving());
    service->startResolving(); // a query is pending: nothing new
    EXPECT_EQ(clients.size(), 2);

    clients[0]->finish(nullptr); // the plain query fails: the secure one runs
    EXPECT_TRUE(clients[1]->isResolving());
    EXPECT_EQ(delegate.calls, 0);
    auto data = std::make_shared<TVKIPPDeviceData>();
    clients[1]->finish(data);
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.data, data);
    EXPECT_TRUE(service->IPPClientsArray().isEmpty());
    EXPECT_FALSE(service->isResolved()); // the services group hands the data back
    service->updateWithIPPData(data);
    // The first data stays: a later update with another object is ignored.
    service->updateWithIPPData(std::make_shared<TVKIPPDeviceData>());
    EXPECT_EQ(service->IPPData(), data);
    service->startResolving(); // resolved: reported at once, no query
    EXPECT_EQ(delegate.calls, 2);
    EXPECT_EQ(clients.size(), 2);

    // Both fail: nil is reported; cancelling stops every pending client without a report.
    auto other = std::make_shared<TVKWSDiscoveryService>(info({"10.0.0.6"}, {}));
    // Emptied so that the indexes 0 and 1 mean the clients of the service under test; the same is
    // needed after the cancel, because a new start makes a new pair.
    clients.clear();
    other->setIPPClientFactory([&](const QString &host, qint64, const QString &, bool) {
        auto client = std::make_shared<ScriptedClient>(QUrl(QStringLiteral("ipp://") + host));
        clients.append(client);
        return client;
    });
    ServiceResolveRecorder second;
    other->setDelegate(&second);
    other->startResolving();
    other->cancelResolve();
    EXPECT_TRUE(clients[0]->cancelled);
    // The secure client is cancelled too, although its turn never came.
    EXPECT_TRUE(clients[1]->cancelled);
    EXPECT_EQ(second.calls, 0);
    clients.clear();
    other->startResolving();
    clients[0]->finish(nullptr);
    // Valid only after the line above: the plain failure is what starts this client. The two
    // failures together make one report.
    clients[1]->finish(nullptr);
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(second.data);
    // The recorders are declared after their services and destroyed before them, so the pointers
    // are cleared while both still exist.
    other->setDelegate(nullptr);
    service->setDelegate(nullptr);

    // No address at all: an immediate nil report.
    auto nowhere = std::make_shared<TVKWSDiscoveryService>(info({}, {}));
    ServiceResolveRecorder third;
    nowhere->setDelegate(&third);
    nowhere->startResolving();
    // Checked straight after the start, so the report has to come from within startResolving()
    // itself.
    EXPECT_EQ(third.calls, 1);
    nowhere->setDelegate(nullptr);
}
