// Interface-qualified forms of link-local addresses against real interfaces, made inside the
// isolated network namespace (never outside it).
#include "devicekit/url/VKURL.h"
#include "tests/support/IpCommand.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

class InterfacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        // A running veth pair whose names say nothing, a veth pair left down, and a tun device
        // (no Ethernet link type, no carrier).
        ASSERT_TRUE(test::runIp({"link", "add", "lanA", "type", "veth", "peer", "name", "lanB"}));
        ASSERT_TRUE(test::runIp({"link", "set", "lanA", "up"}));
        ASSERT_TRUE(test::runIp({"link", "set", "lanB", "up"}));
        ASSERT_TRUE(test::runIp({"link", "add", "eth9", "type", "veth", "peer", "name", "eth10"}));
        ASSERT_TRUE(test::runIp({"-6", "addr", "add", "fe80::99/64", "dev", "eth9"}));
        ASSERT_TRUE(test::runIp({"tuntap", "add", "mode", "tun", "name", "tun4"}));
        ASSERT_TRUE(test::runIp({"link", "set", "tun4", "up"}));
        ASSERT_TRUE(test::runIp({"-6", "addr", "add", "fe80::44/64", "dev", "tun4"}));
        // The veth pair gets its link-local addresses once the link is up (generous: a loaded
        // machine is slow at it).
        QDeadlineTimer linkLocal(30000);
        while (!hasIPv6("lanA") && !linkLocal.hasExpired())
            QThread::msleep(20);
    }
    void TearDown() override {
        test::runIp({"link", "del", "lanA"});
        test::runIp({"link", "del", "eth9"});
        test::runIp({"tuntap", "del", "mode", "tun", "name", "tun4"});
    }
    static bool hasIPv6(const QString &name) {
        QProcess process;
        process.start(QStringLiteral("ip"), {"-6", "-o", "addr", "show", "dev", name});
        process.waitForFinished(10000);
        return !process.readAllStandardOutput().trimmed().isEmpty();
    }
};

TEST_F(InterfacesTest, OptionsListRunningEthernetClassInterfacesThenTheAddress) {
    const std::optional<QStringList> options = VKURL::availableOptionsForIPv6LinkLocalAddress("fe80::1");
    ASSERT_TRUE(options);
    ASSERT_EQ(options->size(), 3) << options->join(' ').toStdString();
    EXPECT_EQ(options->last(), "fe80::1");
    QStringList zoned = options->mid(0, 2);
    zoned.sort();
    EXPECT_EQ(zoned, (QStringList{"fe80::1%lanA", "fe80::1%lanB"}));
    EXPECT_FALSE(VKURL::availableOptionsForIPv6LinkLocalAddress(QString()));
}

TEST_F(InterfacesTest, ZonesAreClassifiedByLinkType) {
    EXPECT_TRUE(VKURL::isEthernetClassInterface("lanA"));
    EXPECT_TRUE(VKURL::isEthernetClassInterface("eth9"));
    EXPECT_FALSE(VKURL::isEthernetClassInterface("tun4"));
    EXPECT_FALSE(VKURL::isEthernetClassInterface("lo"));
    EXPECT_EQ(VKURL::printQueueURLWithScheme("ipp", "fe80::1%lanA", "/ipp/print")->toString(),
              "ipp://[v1.fe80::1+lanA]/ipp/print");
    EXPECT_EQ(VKURL::printQueueURLWithScheme("ipp", "fe80::1%tun4", "/ipp/print")->toString(QUrl::FullyEncoded),
              "ipp://[fe80::1%25tun4]/ipp/print");
    EXPECT_EQ(VKURL::printQueuePatternForIPV6LinkLocalHost("fe80::1%lanB"), "v1.fe80::1+");
}

} // namespace
