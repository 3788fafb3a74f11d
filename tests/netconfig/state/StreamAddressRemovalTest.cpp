// A download over a veth end's address in a network namespace of the test's own stalls; the
// address is removed from the interface, and the monitor of the download's stream finds it gone
// and wakes the downloading thread.
#include "devicekit/runloop/VKLevelZeroRunLoopSource.h"
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "netconfig/state/TVKNetworkStreamInterfaceMonitor.h"
#include "platform/net/HttpReadStream.h"
#include "tests/support/IpCommand.h"
#include "tests/support/RunLoopWait.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

// The machine's own interface list, counting its reads (each read is one check).
class CountedNativeInterfaces : public TVKInterfaceProvider {
public:
    QList<TVKInterface> interfaces() const override {
        ++reads;
        return native.interfaces();
    }
    TVKNativeInterfaceProvider native;
    mutable int reads = 0;
};

// Takes the response head and leaves the body bytes where they are.
class HeadWatcher : public HttpReadStreamClient {
public:
    void httpReadStreamHasResponseHead(HttpReadStream &) override { head = true; }
    void httpReadStreamHasBytes(HttpReadStream &) override {}
    void httpReadStreamDidEnd(HttpReadStream &) override { ended = true; }
    void httpReadStreamDidFail(HttpReadStream &, const Error &) override { ended = true; }
    bool head = false;
    bool ended = false;
};

class StreamAddressRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        test::runIp({"link", "del", "smA"});
        ASSERT_TRUE(test::runIp({"link", "add", "smA", "type", "veth", "peer", "name", "smB"}));
        ASSERT_TRUE(test::runIp({"addr", "add", "192.0.2.1/24", "dev", "smA"}));
        ASSERT_TRUE(test::runIp({"link", "set", "smA", "up"}));
        ASSERT_TRUE(test::runIp({"link", "set", "smB", "up"}));
    }
    void TearDown() override { test::runIp({"link", "del", "smA"}); }
};

TEST_F(StreamAddressRemoval, TheMonitorFindsTheRemovedAddressAndWakesTheDownload) {
    // A server on the veth end's address that sends a head announcing more body than it ever
    // sends: the download stalls with its connection open.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("192.0.2.1")))) << server.errorString().toStdString();
    QList<QTcpSocket *> connections;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *connection = server.nextPendingConnection()) {
            connections.append(connection);
            QObject::connect(connection, &QTcpSocket::readyRead, connection, [connection] {
                connection->readAll();
                connection->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nabc");
            });
        }
    });

    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://192.0.2.1:%1/firmware.bin").arg(server.serverPort()));
    HttpReadStreamOptions options;
    options.useSystemProxy = false;
    options.persistentConnection = false;
    HttpReadStream stream(request, options);
    HeadWatcher watcher;
    stream.setClient(&watcher);
    ASSERT_TRUE(stream.open().ok());
    ASSERT_TRUE(test::pollUntil([&] { return watcher.head; }));
    ASSERT_FALSE(watcher.ended);

    const auto interfaces = std::make_shared<CountedNativeInterfaces>();
    TVKNetworkStreamInterfaceMonitor monitor(&stream, interfaces);
    ASSERT_EQ(monitor.localAddress(), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(monitor.localAddressFamily(), AF_INET);
    ASSERT_TRUE(monitor.startInterfaceMonitoring(100ms));
    const auto source = monitor.fireErrorSource();
    ASSERT_TRUE(source);

    // Stalled, with the address still there: checked, nothing reported.
    ASSERT_TRUE(test::pollUntil([&] { return interfaces->reads >= 1; }));
    EXPECT_FALSE(monitor.isInterfaceDisconnected());

    ASSERT_TRUE(test::runIp({"addr", "del", "192.0.2.1/24", "dev", "smA"}));
    ASSERT_TRUE(test::pollUntil([&] { return monitor.isInterfaceDisconnected(); }));
    ASSERT_TRUE(test::spinUntil([&] { return source->isSignaled(); }));
    monitor.stopInterfaceMonitoring();

    stream.setClient(nullptr);
    stream.close();
    qDeleteAll(connections);
}

} // namespace
} // namespace pravon
