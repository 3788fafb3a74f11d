// The WS-Discovery response parser where libxml2 cannot be loaded: CTest runs this program with a
// library search path whose "libxml2.so.2" is no library. A well-formed answer of a device gives
// no match (the failure is logged), and nothing crashes.
#include "devicekit/xml/VKXML2Library.h"
#include "discovery/wsd/TVKWSDiscoveryResponseParser.h"

#include <gtest/gtest.h>

using namespace pravon;

TEST(WSDResponseParserWithoutLibrary, AnAnswerGivesNoMatch) {
    ASSERT_FALSE(VKXML2Library::load().ok()) << "libxml2 was loaded; the test's search path must hide it";
    const QByteArray answer =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
        "xmlns:ve=\"http://vendor.test/schemas/imaging/con/discovery/2006/09/19\" "
        "xmlns:pwg=\"http://vendor.test/schemas/imaging/con/pwg/sm/1.0\" "
        "xmlns:dd=\"http://vendor.test/schemas/imaging/con/dictionaries/1.0\"><s:Header/><s:Body>"
        "<wsd:ProbeMatches><wsd:ProbeMatch><ve:VendorExtension>"
        "<dd:UUID>urn:uuid:1E6B2B24-5A0C-4C57-9A9B-0123456789AB</dd:UUID>"
        "<dd:IPv4Address>192.168.1.20</dd:IPv4Address><dd:Hostname>QZ-400</dd:Hostname>"
        "<pwg:DeviceId>MFG:QZ;MDL:Model 400;DES:Office printer;</pwg:DeviceId>"
        "</ve:VendorExtension></wsd:ProbeMatch></wsd:ProbeMatches></s:Body></s:Envelope>";
    TVKWSDiscoveryResponseParser parser(
        answer, TVKWSDiscoveryNamespaces::withVendorWebHost(QStringLiteral("vendor.test")));
    EXPECT_TRUE(parser.parse().isEmpty());
    // Asked again, the parser keeps its answer.
    EXPECT_TRUE(parser.parse().isEmpty());
}
