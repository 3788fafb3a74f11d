/*
 * Checks how VKURL's static functions build URLs, escape and classify hosts, and find a host in a
 * URI's text. Most checks are table rows: the URL-building rows run as separate parameterized
 * tests, the others in loops that name the failing row through SCOPED_TRACE. No state passes from
 * one test to another. The print queue rows also depend on the machine, since they expect
 * interface names it does not have.
 */
#include "devicekit/url/VKURL.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

// One row of the building table. A port of -1 leaves the port out, while 0 is written as ":0". An
// unset expected means that no URL may come back. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct BuildCase {
    const char *name;
    QString scheme, host;
    qint64 port;
    QString path, query;
    std::optional<QString> expected; // the URL's encoded text
};

class URLBuildTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(URLBuildTest, BuildsEscapedURL) {
    const BuildCase &c = GetParam();
    const std::optional<QUrl> url = VKURL::URLWithScheme(c.scheme, c.host, c.port, c.path, c.query);
    // Stops the test when only one side has a value, so that reading c.expected below is valid
    // whenever url is set.
    ASSERT_EQ(url.has_value(), c.expected.has_value());
    if (url) {
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, URLBuildTest,
    ::testing::Values(
        BuildCase{"ipv4", "http", "192.168.1.20", 80, "DevMgmt/DiscoveryTree.xml", "", "http://192.168.1.20:80/DevMgmt/DiscoveryTree.xml"},
        BuildCase{"ipv4_no_port", "ipp", "10.0.0.1", -1, "/ipp/print", "", "ipp://10.0.0.1/ipp/print"},
        BuildCase{"port_zero_written", "http", "10.0.0.1", 0, "", "", "http://10.0.0.1:0"},
        BuildCase{"ipv6", "https", "2001:db8::5", 443, "/a", "", "https://[2001:db8::5]:443/a"},
        BuildCase{"ipv6_bracketed", "https", "[2001:db8::5]", -1, "/a", "", "https://[2001:db8::5]/a"},
        BuildCase{"link_local_zone", "", "fe80::1%en0", 631, "DevMgmt", "", "http://[fe80::1%25en0]:631/DevMgmt"},
        BuildCase{"link_local_no_port", "", "fe80::1%en0", -1, "DevMgmt", "", "http://[fe80::1%25en0]/DevMgmt"},
        BuildCase{"path_and_query_escaped", "http", "printer.local", -1, "/x y", "a=b c&d=@", "http://printer.local/x%20y?a=b%20c&d=@"},
        // Hosts are held by QUrl, which refuses escaped characters a host name cannot have.
        BuildCase{"host_no_url_can_hold", "http", "my printer.local", -1, "/", "", std::nullopt},
        BuildCase{"query_kept_chars", "http", "host", -1, "p", "q=/?:", "http://host/p?q=/?:"},
        BuildCase{"utf8_path", "http", "host", -1, QString::fromUtf8("/caf\xC3\xA9"), "", "http://host/caf%C3%A9"},
        BuildCase{"empty_host", "http", "", 80, "/a", "b", std::nullopt},
        BuildCase{"host_with_slash", "veskusb", "SN/12@3", -1, "/", "", std::nullopt}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

// A plain TEST beside the parameterized suite: it runs once as URLBuildTest, the table's rows
// under Cases/URLBuildTest.
TEST(URLBuildTest, ConvenienceFormsLeaveOutPortAndQuery) {
    EXPECT_EQ(VKURL::URLWithScheme("http", "10.1.1.1", "/a")->toString(), "http://10.1.1.1/a");
    EXPECT_EQ(VKURL::URLWithScheme("http", "10.1.1.1", "/a", "x=1")->toString(), "http://10.1.1.1/a?x=1");
    EXPECT_EQ(VKURL::prepareAndEscapePath(QString()), "");
    EXPECT_EQ(VKURL::prepareAndEscapePath("a/b"), "/a/b");
    // A null path stays null here. Comparing with "" would not show that, as Qt holds null and
    // empty strings equal.
    EXPECT_TRUE(VKURL::escapeURLPath(QString()).isNull());
    EXPECT_EQ(VKURL::escapeURLHost("SN/12@3 x"), "SN%2F12%403%20x");
    // Brackets belong to IPv6 address literals only: in a name they are escaped.
    EXPECT_EQ(VKURL::escapeURLHost("QZ Model 400 [1A2B3C]"), "QZ%20Model%20400%20%5B1A2B3C%5D");
    EXPECT_EQ(VKURL::prepareAndEscapeHost("[fe80::1%en0]"), "[fe80::1%25en0]");
    EXPECT_EQ(VKURL::unescapeURLHost("SN%2F12%403"), QString("SN/12@3"));
    // The first escape is cut short; the second is whole, but the byte 0xFF cannot occur in UTF-8.
    EXPECT_FALSE(VKURL::unescapeURLHost("bad%2"));
    EXPECT_FALSE(VKURL::unescapeURLHost("bad%FF"));
    EXPECT_EQ(VKURL::charactersForAddingHostPercentEscapesManually().value("?"), "%3F");
    EXPECT_EQ(VKURL::charactersForAddingPathPercentEscapesManually().size(), 1);
}

TEST(HostTestsTest, Table) {
    struct Case {
        const char *host;
        bool v4, v6, linkLocal, unspecified, correct;
    };
    // Link-local means fe80::/10, so febf::1 is the last block inside and fec0::1 the first
    // outside. The unspecified column is true for a link-local address without a zone. A missing
    // closing bracket makes a host incorrect, yet it is still classified as IPv6; "192.168.0" is
    // no IPv4 address but passes as a name.
    const Case cases[] = {
        {"192.168.0.1", true, false, false, false, true},
        {"192.168.0", false, false, false, false, true},
        {"fe80::1", false, true, true, true, true},
        {"[fe80::1]", false, true, true, true, true},
        {"fe80::1%en0", false, true, true, false, true},
        {"[fe80::1%25en0]", false, true, true, false, true},
        {"febf::1", false, true, true, true, true},
        {"fec0::1", false, true, false, false, true},
        {"2001:db8::1", false, true, false, false, true},
        {"[fe80::1", false, true, true, true, false},
        {"printer.local", false, false, false, false, true},
        {"", false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        const QString h = QString::fromLatin1(c.host);
        EXPECT_EQ(VKURL::isIPv4AddressHost(h), c.v4);
        EXPECT_EQ(VKURL::isIPv6AddressHost(h), c.v6);
        EXPECT_EQ(VKURL::isIPv6LinkLocalAddressHost(h), c.linkLocal);
        EXPECT_EQ(VKURL::isIPv6LinkLocalAddressHostWithUnspecifiedInterface(h), c.unspecified);
        EXPECT_EQ(VKURL::isCorrectHostHame(h), c.correct);
    }
    EXPECT_EQ(VKURL::canonicalIPV6AddressForHost("[fe80::1%en0]"), QString("fe80::1"));
    EXPECT_FALSE(VKURL::canonicalIPV6AddressForHost("10.0.0.1"));
}

// Interface names this machine does not have are classified by name ("en", "eth", "wl").
TEST(PrintQueueFormsTest, LinkLocalHostsOfEthernetClassInterfaces) {
    struct Case {
        const char *host;
        const char *url;
        const char *queueHost;
        bool modified;
    };
    // The "v1." form needs both a link-local address and an Ethernet-class zone: utun2 fails the
    // second, 2001:db8::1%en0 the first, and both keep their ordinary form.
    const Case cases[] = {
        {"fe80::1%en0", "ipp://[v1.fe80::1+en0]/ipp/print", "v1.fe80::1+en0", true},
        {"fe80::1%wlx7", "ipp://[v1.fe80::1+wlx7]/ipp/print", "v1.fe80::1+wlx7", true},
        {"fe80::1%utun2", "ipp://[fe80::1%25utun2]/ipp/print", "fe80::1%utun2", false},
        {"fe80::1", "ipp://[fe80::1]/ipp/print", "fe80::1", false},
        {"2001:db8::1%en0", "ipp://[2001:db8::1%25en0]/ipp/print", "2001:db8::1%en0", false},
        {"192.168.1.4", "ipp://192.168.1.4/ipp/print", "192.168.1.4", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        const std::optional<QUrl> url = VKURL::printQueueURLWithScheme("ipp", c.host, "/ipp/print");
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QLatin1String(c.url));
        // Starts as the opposite of the expected value, so a call that never writes the flag
        // fails.
        bool modified = !c.modified;
        EXPECT_EQ(VKURL::printQueueHostFromDeviceHost(c.host, false, &modified), QLatin1String(c.queueHost));
        EXPECT_EQ(modified, c.modified);
    }
    bool modified = false;
    EXPECT_EQ(VKURL::printQueueHostFromDeviceHost("fe80::1%en0", true, &modified), "[v1.fe80::1+en0]");
    EXPECT_EQ(VKURL::printQueueURLWithScheme("ipp", "fe80::1%en0", QString())->toString(), "ipp://[v1.fe80::1+en0]");

    // The pattern drops the zone but keeps the "+", which ends the address: it matches fe80::1 on
    // any interface, while fe80::12 has a "2" where the "+" must be.
    const QString pattern = VKURL::printQueuePatternForIPV6LinkLocalHost("fe80::1%en3");
    EXPECT_EQ(pattern, "v1.fe80::1+");
    EXPECT_TRUE(QString("v1.fe80::1+en0").startsWith(pattern));
    EXPECT_TRUE(QString("v1.fe80::1+eth1").startsWith(pattern));
    EXPECT_FALSE(QString("v1.fe80::12+en0").startsWith(pattern));
    EXPECT_EQ(VKURL::printQueuePatternForIPV6LinkLocalHost("fe80::1"), "v1.fe80::1+");
}

TEST(HostFromURITest, FindsTheHostAndItsRange) {
    struct Case {
        QString uri;
        std::optional<QString> host;
        VKTextRange range;
    };
    // Ranges are start and length in the URI as written, while the host comes back decoded.
    // "[fe80::1%25en0]" starts at 6 and takes 15 characters, brackets included; "My%20Printer"
    // takes 12 though its host has 10.
    const Case cases[] = {
        {"http://192.168.1.5:8080/path", QString("192.168.1.5"), {7, 11}},
        {"ipp://[fe80::1%25en0]:631/ipp", QString("fe80::1%en0"), {6, 15}},
        {"printer.local/x", QString("printer.local"), {0, 13}},
        {"https://My%20Printer/x", QString("My Printer"), {8, 12}},
        {"http://%ZZ/", std::nullopt, {}},
        {"", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        // When no host is found the range must stay untouched, which these impossible values
        // reveal.
        VKTextRange range{-1, -1};
        EXPECT_EQ(VKURL::hostFromURI(c.uri, &range), c.host);
        const VKTextRange expected = c.host ? c.range : VKTextRange{-1, -1};
        EXPECT_EQ(range, expected);
    }
    EXPECT_FALSE(VKURL::hostFromURI(QString(VKURL::MaxURITextLength + 1, QChar('a')), nullptr));
}

} // namespace
