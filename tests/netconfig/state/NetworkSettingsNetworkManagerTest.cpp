// The network-settings event from the mocked NetworkManager on the isolated network's private
// system bus: an active DHCP Wi-Fi connection with DNS servers and an HTTP proxy from the
// environment is described as the event label, and the servers it names are checked.
#include "netconfig/state/TVKNetworkSettingsTracker.h"
#include "platform/netstate/NetworkManagerServiceSource.h"
#include "platform/netstate/SimulatedHostPathBackend.h"
#include "platform/netstate/SimulatedNetworkStateBackend.h"
#include "tests/netconfig/state/FixedInterfaces.h"
#include "tests/support/RunLoopWait.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QtEndian>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

QVariantList busCall(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(NetworkManagerClient::Service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 30000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments();
}

QString nm(const QString &method, const QVariantList &arguments) {
    const QVariantList reply = busCall(NetworkManagerClient::ManagerPath, MockInterface, method, arguments);
    return reply.isEmpty() ? QString() : reply.first().toString();
}

class MockedConnection : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        qDBusRegisterMetaType<QList<uint>>();
        const QString unique = QString::number(::getpid());
        interfaceName_ = QStringLiteral("wls%1").arg(unique);
        device_ = nm(QStringLiteral("AddWiFiDevice"), {QStringLiteral("pravon_diag_") + unique, interfaceName_, uint(100)});
        ASSERT_FALSE(device_.isEmpty());
        const QString ssid = QStringLiteral("Office-%1").arg(unique);
        nm(QStringLiteral("AddAccessPoint"), {device_, QStringLiteral("pravon_diag_ap_") + unique, ssid,
                                              QStringLiteral("00:11:22:33:44:55"), uint(2), uint(2437), uint(54000),
                                              uchar(70), uint(0x100)});
        const QString connection =
            nm(QStringLiteral("AddWiFiConnection"), {device_, QStringLiteral("pravon_diag_c_") + unique, ssid,
                                                     QStringLiteral("wpa-psk")});
        ASSERT_FALSE(connection.isEmpty());
        NMSettingsMap settings;
        settings[QStringLiteral("connection")] = {{QStringLiteral("id"), ssid}};
        settings[QStringLiteral("ipv4")] = {
            {QStringLiteral("method"), QStringLiteral("auto")},
            {QStringLiteral("dns"), QVariant::fromValue(QList<uint>{qToBigEndian(quint32(0xC0A80101))})}};
        settings[QStringLiteral("ipv6")] = {{QStringLiteral("method"), QStringLiteral("auto")}};
        busCall(connection, NetworkManagerClient::ConnectionInterface, QStringLiteral("Update"),
                {NetworkManagerClient::settingsArgument(settings)});
        active_ = nm(QStringLiteral("AddActiveConnection"),
                     {QStringList{device_}, connection, QStringLiteral("/"), QStringLiteral("pravon_diag_a_") + unique,
                      uint(2)});
        ASSERT_FALSE(active_.isEmpty());
    }
    void TearDown() override {
        if (!active_.isEmpty())
            nm(QStringLiteral("RemoveActiveConnection"), {device_, active_});
    }

    QString interfaceName_;
    QString device_;
    QString active_;
};

TEST_F(MockedConnection, ADhcpWifiConnectionWithAProxyIsDescribed) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("http_proxy"), QStringLiteral("http://user:secret@proxy.lan:3128/"));
    environment.insert(QStringLiteral("no_proxy"), QStringLiteral("localhost,.local"));
    auto source = std::make_shared<NetworkManagerServiceSource>(NetworkManagerClient(), environment);

    QList<NetworkServiceState> ours;
    for (const NetworkServiceState &service : source->networkServices())
        if (service.interfaceName == interfaceName_)
            ours.append(service);
    ASSERT_EQ(ours.size(), 1);
    EXPECT_TRUE(ours.first().ethernetClass);
    ASSERT_TRUE(ours.first().proxies.has_value());
    EXPECT_EQ(ours.first().proxies->http, (NetworkProxy{true, QStringLiteral("proxy.lan"), 3128}));
    EXPECT_EQ(ours.first().proxies->exceptions, (QStringList{QStringLiteral("localhost"), QStringLiteral("*.local")}));

    // Only the mocked device's interface counts as present, so other mocked services stay out.
    auto interfaces = std::make_shared<FixedInterfaces>(QStringList{interfaceName_});
    auto paths = std::make_shared<SimulatedHostPathBackend>();
    paths->setName(QStringLiteral("proxy.lan"), {IPAddress::fromText(u"172.16.0.8")});
    paths->addRoute(IPAddress::fromText(u"172.16.0.0"), 12);
    auto links = std::make_shared<SimulatedNetworkStateBackend>();
    links->setLinks({{interfaceName_, true}});
    QStringList labels;
    TVKNetworkSettingsTracker tracker(
        {[] { return true; }, [&](const QString &, const QString &, const QString &label) { labels.append(label); }, {}},
        source, interfaces, [&](const QStringList &hosts) {
            return TVKNetworkHostReachabilityChecker::make(hosts, interfaces, links, paths);
        });
    tracker.trackUserNetworkSettingsForErrorEvent(QStringLiteral("SoftwareListFailure"));
    ASSERT_TRUE(test::spinUntil([&] { return !labels.isEmpty(); }, 30s));
    EXPECT_EQ(labels.first(), QStringLiteral("%1[IPv6:Automatic;IPv4:DHCP;DNS+;Proxy:HTTP+]").arg(interfaceName_));

    environment.remove(QStringLiteral("no_proxy"));
    environment.insert(QStringLiteral("HTTPS_PROXY"), QStringLiteral("proxy.lan"));
    const auto proxies = NetworkManagerServiceSource::proxiesFromEnvironment(environment);
    ASSERT_TRUE(proxies.has_value());
    EXPECT_EQ(proxies->https, (NetworkProxy{true, QStringLiteral("proxy.lan"), 1080})) << "upper case, no port";
    EXPECT_TRUE(proxies->exceptions.isEmpty());
    EXPECT_FALSE(NetworkManagerServiceSource::proxiesFromEnvironment(QProcessEnvironment()).has_value());
}

} // namespace
