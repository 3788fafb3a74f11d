// A device that redirects to its IPv6 link-local address without naming the interface: the
// stream repairs the target with the interface of its own socket. Needs a network namespace of
// its own with a veth pair (the test command starts it under `unshare --net`).
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/http/VKSocketTools.h"
#include "tests/devicekit/http/HTTPTestSupport.h"
#include "tests/support/IpCommand.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>

using namespace pravon;
using namespace pravon::test;

namespace {

class LinkLocal : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_HTTP_OWN_NETNS") != QLatin1String("1"))
            GTEST_SKIP() << "needs the network namespace its test command makes";
        ASSERT_TRUE(test::runIp({"link", "set", "lo", "up"}));
        test::runIp({"link", "del", "vkdev0"}); // left by an earlier test of this process
        ASSERT_TRUE(test::runIp({"link", "add", "vkdev0", "type", "veth", "peer", "name", "vkhost0"}));
        ASSERT_TRUE(test::runIp({"link", "set", "vkdev0", "up"}));
        ASSERT_TRUE(test::runIp({"link", "set", "vkhost0", "up"}));
        ASSERT_TRUE(test::runIp({"-6", "addr", "add", "fe80::d:1/64", "dev", "vkdev0", "nodad"}));
        ASSERT_TRUE(test::runIp({"-6", "addr", "add", "fe80::e:1/64", "dev", "vkhost0", "nodad"}));
    }
    NoProxyEnvironment clean;
};

TEST_F(LinkLocal, RedirectionTargetGetsTheInterfaceOfTheStreamsSocket) {
    HTTPTestServer::Options o;
    o.tls = true; // HTTPS without validation: the stream redirects itself
    o.address = QHostAddress(QStringLiteral("fe80::d:1%vkdev0"));
    HTTPTestServer server(o);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const QByteArray port = QByteArray::number(server.port());
    server.route("/start", HTTPScriptedResponse::redirect(302, "https://[fe80::d:1]:" + port + "/DevMgmt/Tree.xml"));
    server.route("/DevMgmt/Tree.xml", HTTPScriptedResponse::ok("<tree/>"));

    auto provider = std::make_shared<VKNetworkHTTPStreamProvider>(false, false);
    auto c = std::make_shared<VKURLDataAccumulationConsumer>();
    auto conn = VKURLConnection::connectionWithGETRequest(server.url("/start"), provider, c);
    ASSERT_TRUE(runConnection(*conn));
    EXPECT_FALSE(c->loadingError().has_value())
        << c->loadingError()->toString().toStdString() << " requests: " << server.requests().size() << " last: "
        << dynamic_cast<VKNetworkHTTPStream *>(conn->stream().get())->lastURL().toString().toStdString();
    EXPECT_EQ(c->responseData(), QByteArray("<tree/>"));
    auto *stream = dynamic_cast<VKNetworkHTTPStream *>(conn->stream().get());
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->lastURL().host().contains(QLatin1String("%vkdev0"))) << stream->lastURL().toString().toStdString();
}

TEST_F(LinkLocal, AddressStringsCarryTheZoneOfTheirScope) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "fe80::1", &a.sin6_addr);
    a.sin6_scope_id = if_nametoindex("vkdev0");
    EXPECT_EQ(VKSocketTools::addressStringFromAddress(reinterpret_cast<sockaddr *>(&a)), QString("fe80::1%vkdev0"));
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "192.168.7.9", &v4.sin_addr);
    const QByteArray v4bytes(reinterpret_cast<const char *>(&v4), sizeof v4);
    EXPECT_EQ(VKSocketTools::addressStringFromAddress(v4bytes), QString("192.168.7.9"));
    EXPECT_FALSE(VKSocketTools::IPV6AddressStringsFromAddresses({v4bytes}).has_value());
    sockaddr_in6 own = a;
    inet_pton(AF_INET6, "fe80::e:1", &own.sin6_addr);
    EXPECT_EQ(VKSocketTools::interfaceNameForAddress(reinterpret_cast<sockaddr *>(&own)), QString("vkhost0"));
}

} // namespace
