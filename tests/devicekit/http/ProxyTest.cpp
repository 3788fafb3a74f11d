// Requests through a real proxy (tinyproxy on loopback), plain and tunnelled TLS, with the proxy
// taken from the environment as the system's setting; and the same requests without the proxy
// setting going direct.
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "tests/devicekit/http/HTTPTestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// Each test gets its own tinyproxy child process on a free loopback port. SetUp starts it, waits
// until it accepts connections and only then points http_proxy and https_proxy at it. The tests
// send requests to a local server and look for the proxy's traces, and TearDown clears the
// variables and stops the process.
class Proxy : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping ends SetUp here and the test body is not run, but GoogleTest still calls
        // TearDown, which therefore has to cope with a proxy that never started.
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "runs only inside tests/peers/isolated-net";
        const QString exe = QStandardPaths::findExecutable("tinyproxy");
        ASSERT_FALSE(exe.isEmpty()) << "tinyproxy is missing (scripts/install-deps)";
        // Listening without naming a port makes the system pick a free one. The probe has to be
        // closed again before tinyproxy can bind that port.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
        probe.close();
        const QString conf = dir.filePath("tinyproxy.conf");
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n").arg(port).toLatin1());
        // Closing flushes the configuration to disk before the child process reads it.
        f.close();
        // Merging the channels lets readAll() return log lines whichever of the two outputs they
        // are written to.
        proxy.setProcessChannelMode(QProcess::MergedChannels);
        // With -d tinyproxy stays in the foreground, so this QProcess is the proxy itself and its
        // state and terminate() apply to it.
        proxy.start(exe, {"-d", "-c", conf});
        ASSERT_TRUE(proxy.waitForStarted());
        // Until it listens (generous: a loaded machine may be slow to start it).
        QDeadlineTimer listening(30000);
        while (!listening.hasExpired()) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(1000))
                break;
            QThread::msleep(50);
        }
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(port).toLatin1());
        qputenv("https_proxy", QStringLiteral("http://127.0.0.1:%1").arg(port).toLatin1());
    }
    void TearDown() override {
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        if (proxy.state() != QProcess::NotRunning) {
            proxy.terminate();
            // A proxy that ignores the polite request for three seconds is killed, and the second
            // wait collects it before the QProcess is destroyed.
            if (!proxy.waitForFinished(3000))
                proxy.kill();
            proxy.waitForFinished(3000);
        }
    }
    NoProxyEnvironment clean;
    // Declared before the process, so it is destroyed after it and the configuration file outlives
    // the proxy.
    QTemporaryDir dir;
    QProcess proxy;
    quint16 port = 0;
};

// The variables stay set in both passes, so the provider's first argument alone decides the route.
// The handler echoes method and body, and the Via field that the proxy adds tells the two routes
// apart.
TEST_F(Proxy, PlainRequestsGoThroughTheProxyOnlyWhenAsked) {
    HTTPTestServer server;
    server.setHandler([](const HTTPRecordedRequest &r) -> std::optional<HTTPScriptedResponse> {
        return HTTPScriptedResponse::ok(r.method + " " + r.body);
    });
    ASSERT_TRUE(server.start());
    for (bool useProxy : {true, false}) {
        SCOPED_TRACE(useProxy ? "proxy" : "direct");
        // Drops the previous pass's request, so that the count of 1 below belongs to this pass.
        server.clearRequests();
        auto provider = std::make_shared<VKNetworkHTTPStreamProvider>(useProxy, true);
        auto c = std::make_shared<VKURLDataAccumulationConsumer>();
        auto put = VKURLConnection::connectionWithPUTRequest(server.url("/p"), provider, c, QByteArray("<x/>"), "text/xml");
        ASSERT_TRUE(runConnection(*put));
        EXPECT_FALSE(c->loadingError().has_value());
        EXPECT_EQ(c->responseData(), QByteArray("PUT <x/>"));
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].header("Via").value_or("").contains("tinyproxy"), useProxy);
    }
}

// Inside a TLS tunnel the proxy cannot add a Via field, so the evidence is the CONNECT line in its
// log.
TEST_F(Proxy, TLSIsTunnelledThroughTheProxy) {
    HTTPTestServer::Options o;
    o.tls = true;
    HTTPTestServer server(o);
    server.route("/s", HTTPScriptedResponse::ok("tunnelled"));
    ASSERT_TRUE(server.start());
    auto provider = std::make_shared<VKNetworkHTTPStreamProvider>(true, false);
    auto c = std::make_shared<VKURLDataAccumulationConsumer>();
    auto get = VKURLConnection::connectionWithGETRequest(server.url("/s"), provider, c);
    ASSERT_TRUE(runConnection(*get));
    EXPECT_FALSE(c->loadingError().has_value());
    EXPECT_EQ(c->responseData(), QByteArray("tunnelled"));
    // The server saw the proxy's connection: its peer is the proxy on loopback, not the test.
    EXPECT_EQ(server.requests().size(), 1);
    // The proxy logs the tunnel; its output may reach this process only after the answer did.
    QByteArray log = proxy.readAll();
    const QDeadlineTimer logged(30000);
    while (!log.contains("CONNECT") && !logged.hasExpired() && proxy.state() == QProcess::Running) {
        // Waits at most a second at a time, so that the loop looks again at the deadline and at
        // whether the proxy still runs. With 400 ms left it waits only 400.
        proxy.waitForReadyRead(int(std::min<qint64>(logged.remainingTime(), 1000)));
        log += proxy.readAll();
    }
    EXPECT_TRUE(log.contains("CONNECT")) << log.toStdString();
}

} // namespace
