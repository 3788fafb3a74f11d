// The ProbeMatch parser: envelopes of both SOAP versions, the maker's vendor extension with its
// UUID, address, host-name and device-ID readings, and the answers that give nothing (no XML,
// no vendor extension, namespaces declared on inner elements, foreign hosts).
#include "discovery/wsd/TVKWSDiscoveryResponseInfo.h"
#include "discovery/wsd/TVKWSDiscoveryResponseParser.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

// Writes WS-Discovery answers as text, parses them and checks which fields come out and which
// answers are dropped. Match holds the values of one ProbeMatch, envelope wraps several of them
// with the namespace declarations, and parse hands the bytes to a parser set up for the test host.
// A default Match is a valid answer from a printer, so a test changes just the part it studies and
// a different outcome can be traced to that change. The last test takes a parsed answer through
// the keyed archiver and back.
const QString Host = QStringLiteral("vendor.test");
// The envelope uses the prefix s for both SOAP versions, so these URIs are all that sets them
// apart.
const QString SOAP12 = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
const QString SOAP11 = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Values go into the XML unescaped. This lets a test place an entity reference such as &h; in a
// field, but a bare ampersand or less-than sign would break the document.
struct Match {
    QString uuid = QStringLiteral("urn:uuid:1E6B2B24-5A0C-4C57-9A9B-0123456789AB");
    QStringList ipv4 = {QStringLiteral("192.168.1.20")};
    QStringList ipv6;
    QString hostName = QStringLiteral("QZ-400");
    QString deviceID = QStringLiteral("MFG:QZ;MDL:Model 400;DES:Office printer;");
    QString extensionNamespaces; // declared on the VendorExtension element instead of the root

    QString xml() const {
        QString addresses;
        for (const QString &a : ipv4)
            addresses += QStringLiteral("<dd:IPv4Address>%1</dd:IPv4Address>").arg(a);
        // IPv6 addresses sit in a wrapper element, written only when there is at least one, while
        // IPv4 addresses are direct children of the extension.
        if (!ipv6.isEmpty()) {
            addresses += QStringLiteral("<dd:IPv6Addresses>");
            for (const QString &a : ipv6)
                addresses += QStringLiteral("<dd:IPv6Address>%1</dd:IPv6Address>").arg(a);
            addresses += QStringLiteral("</dd:IPv6Addresses>");
        }
        // This form of arg() fills all markers in one pass, so a percent sign inside an inserted
        // value, as in fe80::5%en0, is not searched for further markers.
        return QStringLiteral("<wsd:ProbeMatch><ve:VendorExtension%1><dd:UUID>%2</dd:UUID>%3"
                              "<dd:Hostname>%4</dd:Hostname><pwg:DeviceId>%5</pwg:DeviceId>"
                              "</ve:VendorExtension></wsd:ProbeMatch>")
            .arg(extensionNamespaces, uuid, addresses, hostName, deviceID);
    }
};

QString vendorNamespaces() {
    const QString base = QStringLiteral("http://") + Host + QStringLiteral("/schemas/imaging/con");
    // The leading space lets the text follow an element name directly, and the single arg() call
    // fills all three places where %1 stands.
    return QStringLiteral(" xmlns:ve=\"%1/discovery/2006/09/19\" xmlns:pwg=\"%1/pwg/sm/1.0\" "
                          "xmlns:dd=\"%1/dictionaries/1.0\"")
        .arg(base);
}

// With vendorOnRoot false the ve, pwg and dd prefixes are not declared on the root, so each Match
// must declare them through extensionNamespaces or its elements use unbound prefixes.
QByteArray envelope(const QList<Match> &matches, const QString &soap = SOAP12, bool vendorOnRoot = true) {
    QString body;
    for (const Match &m : matches)
        body += m.xml();
    return QStringLiteral("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"%1\" "
                          "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"%2>"
                          "<s:Header/><s:Body><wsd:ProbeMatches>%3</wsd:ProbeMatches></s:Body></s:Envelope>")
        .arg(soap, vendorOnRoot ? vendorNamespaces() : QString(), body)
        .toUtf8();
}

// Uses a new parser for each document; the results are shared pointers and remain valid after the
// local parser is gone.
QList<std::shared_ptr<TVKWSDiscoveryResponseInfo>> parse(const QByteArray &data) {
    TVKWSDiscoveryResponseParser parser(data, TVKWSDiscoveryNamespaces::withVendorWebHost(Host));
    return parser.parse();
}

} // namespace

TEST(WSDResponseParser, ReadsTheVendorExtension) {
    Match m;
    m.ipv4 = {QStringLiteral("0.0.0.0"), QStringLiteral(" 192.168.1.20\n"), QStringLiteral("300.1.1.1")};
    // Two of these come back in lower case. The one with a zone suffix is left out altogether, not
    // kept as fe80::5.
    m.ipv6 = {QStringLiteral("FE80::1:2"), QStringLiteral("fe80::5%en0"), QStringLiteral("2001:DB8::7")};
    const auto infos = parse(envelope({m}));
    ASSERT_EQ(infos.size(), 1);
    const TVKWSDiscoveryResponseInfo &info = *infos.first();
    // The urn:uuid: prefix is taken off and the rest is put in lower case.
    EXPECT_EQ(info.deviceUUID, QStringLiteral("1e6b2b24-5a0c-4c57-9a9b-0123456789ab"));
    EXPECT_EQ(info.IPv4Addresses, QSet<QString>{QStringLiteral("192.168.1.20")});
    EXPECT_EQ(info.IPv6Addresses, (QSet<QString>{QStringLiteral("fe80::1:2"), QStringLiteral("2001:db8::7")}));
    EXPECT_EQ(info.hostName, QStringLiteral("QZ-400"));
    // The maker's prefix is added to the model, so Model 400 becomes QZ Model 400. It does not
    // depend on an MFG key: the MODEL:X1; row of FieldTable has none and still gives QZ X1.
    EXPECT_EQ(info.modelName, QStringLiteral("QZ Model 400"));
    EXPECT_EQ(info.deviceDescription, QStringLiteral("QZ Office printer"));
    EXPECT_TRUE(info.isPrintCapable());
    EXPECT_FALSE(info.isScanCapable());
}

TEST(WSDResponseParser, FieldTable) {
    const struct {
        const char *label;
        Match match;
        // False means that the whole answer is dropped; the expected values after it are then not
        // looked at.
        bool valid;
        QString uuid, model;
        // The scan flag follows from the model: the Tarrow Belvine and SKIVORN rows change nothing
        // but the device ID and come out as scanners.
        bool scan;
    } cases[] = {
        {"bare uuid", [] { Match m; m.uuid = QStringLiteral("uuid:ABC-1"); return m; }(), true, "abc-1",
         "QZ Model 400", false},
        {"model already prefixed", [] { Match m; m.deviceID = QStringLiteral("MDL:QZ Model 9;"); return m; }(), true,
         "1e6b2b24-5a0c-4c57-9a9b-0123456789ab", "QZ Model 9", false},
        {"MODEL key", [] { Match m; m.deviceID = QStringLiteral("MODEL:X1;"); return m; }(), true,
         "1e6b2b24-5a0c-4c57-9a9b-0123456789ab", "QZ X1", false},
        {"scanner product line", [] { Match m; m.deviceID = QStringLiteral("MDL:Tarrow Belvine 20;"); return m; }(), true,
         "1e6b2b24-5a0c-4c57-9a9b-0123456789ab", "QZ Tarrow Belvine 20", true},
        {"skivorn", [] { Match m; m.deviceID = QStringLiteral("MDL:SKIVORN S1;"); return m; }(), true,
         "1e6b2b24-5a0c-4c57-9a9b-0123456789ab", "QZ SKIVORN S1", true},
        {"only an IPv6 address", [] { Match m; m.ipv4.clear(); m.ipv6 = {QStringLiteral("fd00::5")}; return m; }(), true,
         "1e6b2b24-5a0c-4c57-9a9b-0123456789ab", "QZ Model 400", false},
        {"no address left", [] { Match m; m.ipv4 = {QStringLiteral("0.0.0.0")}; return m; }(), false, "", "", false},
        {"no model", [] { Match m; m.deviceID = QStringLiteral("MFG:QZ;"); return m; }(), false, "", "", false},
        {"empty uuid", [] { Match m; m.uuid = QStringLiteral("urn:uuid:"); return m; }(), false, "", "", false},
        {"namespaces on the inner element",
         [] { Match m; m.extensionNamespaces = vendorNamespaces(); return m; }(), false, "", "", false},
    };
    for (const auto &c : cases) {
        // A match that declares the namespaces itself gets a root without them. Declared in both
        // places, they would be found on the root and the last row would not test the inner
        // declaration.
        const bool onRoot = c.match.extensionNamespaces.isEmpty();
        const auto infos = parse(envelope({c.match}, SOAP12, onRoot));
        // A wrong count ends the test here, because first() must not be called on an empty list.
        ASSERT_EQ(infos.size(), c.valid ? 1 : 0) << c.label;
        if (!c.valid)
            continue;
        EXPECT_EQ(infos.first()->deviceUUID, c.uuid) << c.label;
        EXPECT_EQ(infos.first()->modelName, c.model) << c.label;
        EXPECT_EQ(infos.first()->isScanCapable(), c.scan) << c.label;
        // The rows expect a device to be either a printer or a scanner, so a recognised scanner
        // model also has to clear the print flag.
        EXPECT_EQ(infos.first()->isPrintCapable(), !c.scan) << c.label;
    }
}

TEST(WSDResponseParser, EnvelopesAndForeignAnswers) {
    Match second;
    second.uuid = QStringLiteral("urn:uuid:00000000-0000-0000-0000-000000000002");
    EXPECT_EQ(parse(envelope({Match()}, SOAP11)).size(), 1);
    // The matches differ in their UUID alone, and each gives an entry of its own.
    EXPECT_EQ(parse(envelope({Match(), second})).size(), 2);
    // A Body of neither SOAP version, no XML at all, empty data.
    EXPECT_TRUE(parse(envelope({Match()}, QStringLiteral("urn:other"))).isEmpty());
    // Unreadable input gives an empty list, the same result as a readable answer without a usable
    // match, so callers cannot tell the two apart from the list.
    EXPECT_TRUE(parse(QByteArray("not xml <")).isEmpty());
    EXPECT_TRUE(parse(QByteArray()).isEmpty());
    // The maker's extension under another web host is another maker's.
    TVKWSDiscoveryResponseParser other(envelope({Match()}), TVKWSDiscoveryNamespaces::withVendorWebHost("other.test"));
    // The prefixes in the document are unchanged, but its namespace URIs contain the test host
    // while this parser expects those of other.test.
    EXPECT_TRUE(other.parse().isEmpty());
    // A ProbeMatch of a plain WS-Discovery host (no vendor extension).
    const QByteArray plain =
        "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
        "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"><soap:Body><wsd:ProbeMatches>"
        "<wsd:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:1234</wsa:Address></wsa:EndpointReference>"
        "<wsd:Types>wsdp:Device pub:Computer</wsd:Types></wsd:ProbeMatch></wsd:ProbeMatches></soap:Body>"
        "</soap:Envelope>";
    // The UUID in the endpoint address does not help: the parser needs the vendor extension to
    // give a device.
    EXPECT_TRUE(parse(plain).isEmpty());
    // An entity declaration is not expanded into a flood of text.
    const QByteArray entities = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\">"
                                "<!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">]><a>&y;</a>";
    EXPECT_TRUE(parse(entities).isEmpty());
}

TEST(WSDResponseParser, NamespacesMatchByURI) {
    // The same answer with the envelope's namespaces under other prefixes or as its default.
    const QString plain = QString::fromUtf8(envelope({Match()}));
    const struct {
        const char *label;
        // Plain text replacements, applied in the order listed. In the last row ve has to become a
        // before pwg takes over the name ve; the other way round, both namespaces would end up
        // under one prefix.
        QList<std::pair<QString, QString>> replacements;
    } cases[] = {
        {"SOAP as the default namespace",
         {{"s:Envelope xmlns:s=", "Envelope xmlns="}, {"<s:", "<"}, {"</s:", "</"}}},
        {"dictionary as the default namespace", {{"xmlns:dd=", "xmlns="}, {"dd:", ""}}},
        {"other prefixes",
         {{"xmlns:ve=", "xmlns:a="}, {"ve:", "a:"}, {"xmlns:dd=", "xmlns:wsd2="}, {"dd:", "wsd2:"},
          {"xmlns:wsd=", "xmlns:d="}, {"wsd:", "d:"}, {"xmlns:pwg=", "xmlns:ve="}, {"pwg:", "ve:"}}},
    };
    for (const auto &c : cases) {
        QString xml = plain;
        for (const auto &[from, to] : c.replacements)
            xml.replace(from, to);
        const auto infos = parse(xml.toUtf8());
        ASSERT_EQ(infos.size(), 1) << c.label << "\n" << xml.toStdString();
        // The host name is read from the dictionary namespace and the model from the pwg device
        // ID, so these two checks cover both of the renamed vendor vocabularies.
        EXPECT_EQ(infos.first()->hostName, QStringLiteral("QZ-400")) << c.label;
        EXPECT_EQ(infos.first()->modelName, QStringLiteral("QZ Model 400")) << c.label;
    }
}

TEST(WSDResponseParser, DocumentTypesAndOverlongFieldsAreRefused) {
    // An internal entity that would grow one field far beyond the datagram: the answer is refused.
    Match expanding;
    // Expanded, &h; would be 16 times &b;, which is 16 times &a;, which is 16 letters: 16 x 16 x
    // 16 = 4096 characters from a short reference.
    expanding.hostName = QStringLiteral("&h;");
    QByteArray entities = envelope({expanding});
    // The document type must stand between the XML declaration and the root element. The search
    // text has to match the declaration written by envelope() exactly, or nothing is inserted.
    entities.replace("<?xml version=\"1.0\"?>",
                     "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
                     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                     "<!ENTITY h \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>");
    EXPECT_TRUE(parse(entities).isEmpty());
    // A document type alone is refused as well.
    QByteArray doctype = envelope({Match()});
    // Declares no entities at all, so the refusal can come from nothing but the document type
    // itself.
    doctype.replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope>");
    EXPECT_TRUE(parse(doctype).isEmpty());

    // A value past the field bound is dropped: the host name is left empty, and without a device
    // ID there is no model and so no valid answer.
    Match longName;
    // One character over the bound. The host name is optional, so the answer stays valid without
    // it.
    longName.hostName = QString(TVKWSDiscoveryResponseParser::MaxFieldLength + 1, QLatin1Char('h'));
    auto infos = parse(envelope({longName}));
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos.first()->hostName.isEmpty());
    Match bound;
    // Exactly at the bound, which still counts as acceptable; the field comes back in full length.
    bound.hostName = QString(TVKWSDiscoveryResponseParser::MaxFieldLength, QLatin1Char('h'));
    infos = parse(envelope({bound}));
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos.first()->hostName.size(), TVKWSDiscoveryResponseParser::MaxFieldLength);
    Match longID;
    // The model stands within the first 18 characters, but an overlong value is dropped whole
    // rather than cut. The model is lost with it, and so is the answer.
    longID.deviceID = QStringLiteral("MDL:Model 400;DES:") + QString(TVKWSDiscoveryResponseParser::MaxFieldLength, QLatin1Char('d'));
    EXPECT_TRUE(parse(envelope({longID})).isEmpty());
}

TEST(WSDResponseInfo, ArchiveKeepsEveryField) {
    // The class has to be registered before the archive is read, since the unarchiver is told what
    // to accept by class name.
    TVKWSDiscoveryResponseInfo::registerCodingClasses();
    const auto infos = parse(envelope({Match()}));
    ASSERT_EQ(infos.size(), 1);
    const auto data = KeyedArchiver::archivedData(std::static_pointer_cast<ICoding>(infos.first()));
    ASSERT_TRUE(data.ok());
    const auto decoded = KeyedUnarchiver::unarchivedObjectOfClass<TVKWSDiscoveryResponseInfo>(
        data.value(), {TVKWSDiscoveryResponseInfo::ClassName});
    ASSERT_TRUE(decoded.ok());
    const TVKWSDiscoveryResponseInfo &a = *infos.first(), &b = *decoded.value();
    // Compared field by field, so a field added to the class needs a line here too, or its loss in
    // the archive would go unnoticed.
    EXPECT_EQ(b.deviceUUID, a.deviceUUID);
    EXPECT_EQ(b.IPv4Addresses, a.IPv4Addresses);
    EXPECT_EQ(b.IPv6Addresses, a.IPv6Addresses);
    EXPECT_EQ(b.hostName, a.hostName);
    EXPECT_EQ(b.modelName, a.modelName);
    EXPECT_EQ(b.deviceDescription, a.deviceDescription);
    EXPECT_EQ(b.printCapable, a.printCapable);
    EXPECT_EQ(b.scanCapable, a.scanCapable);
}
