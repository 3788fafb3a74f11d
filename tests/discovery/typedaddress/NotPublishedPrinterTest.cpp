// The printer of a typed address and the searcher's pure parts: which texts can be searched, the
// subnet test over Ethernet-class and Wi-Fi interfaces only, the print-system URL by supported
// protocols, queue matching by host, the add-printer instructions, capabilities and warnings, and
// what survives the keyed archive.
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "discovery/typedaddress/TVKNotPublishedPrinterSearcher.h"
#include "netconfig/state/TVKInterfaceProvider.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/queue/TVKPrinterQueue.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// Checks the typed-address printer and the searcher's static helpers directly, without starting a
// search. Literal text is turned into input by small helpers: interface records go into a fixed
// list that stands in for the machine's own interfaces, and printers get their base URL from the
// searcher's own address parser, so both classes are exercised together. Most checks are tables
// run through one loop, with a row's name or address attached to its failure message. The archive
// test registers the coding classes before it writes and reads the archive.
class FixedInterfaces : public TVKInterfaceProvider {
public:
    explicit FixedInterfaces(QList<TVKInterface> list) : list_(std::move(list)) {}
    QList<TVKInterface> interfaces() const override { return list_; }

private:
    QList<TVKInterface> list_;
};

QByteArray bytesOf(int family, const char *text) {
    QByteArray bytes(family == AF_INET ? 4 : 16, '\0');
    inet_pton(family, text, bytes.data());
    return bytes;
}

// The mask goes through the same conversion as the address, so it is written as an address of the
// same family and not as a prefix length: "ffff:ffff:ffff:ffff::" gives eight FF bytes and eight
// zero bytes, a /64.
TVKInterface interfaceOf(const char *name, int family, const char *address, const char *mask) {
    return TVKInterface(QString::fromLatin1(name), std::uint8_t(family), bytesOf(family, address), bytesOf(family, mask));
}

// The host text serves three times: as the only entry of the address set, as the source of the
// base URL and as the location details. It may carry a zone, as in "fe80::5%eth0", and then the
// set holds the text with its zone.
std::shared_ptr<TVKNotPublishedPrinter> printerAt(const QString &host, const QString &model = QStringLiteral("QZ Model 400")) {
    auto printer = std::make_shared<TVKNotPublishedPrinter>(QSet<QString>{host});
    printer->setBaseURL(TVKNotPublishedPrinterSearcher::baseURLFromAddress(host));
    printer->setModelName(model);
    printer->setLocationDetails(host);
    return printer;
}

TEST(NotPublishedPrinterSearcher, TypedTextsAndTheirBaseURLs) {
    const struct {
        const char *name;
        QString typed;
        // No value means that the text has to be refused. In the zone row the percent sign must
        // itself be escaped inside a URL, so "%eth0" is expected as "%25eth0".
        std::optional<QString> base;
    } cases[] = {
        {"IPv4", QStringLiteral("192.168.1.5"), QStringLiteral("http://192.168.1.5/")},
        {"IPv6", QStringLiteral("fd00::5"), QStringLiteral("http://[fd00::5]/")},
        {"IPv6 with zone", QStringLiteral("fe80::1%eth0"), QStringLiteral("http://[fe80::1%25eth0]/")},
        {"host name", QStringLiteral("printer.example"), QStringLiteral("http://printer.example/")},
        {"empty", QString(), std::nullopt},
        {"blanks", QStringLiteral("   "), std::nullopt},
        {"one bracket", QStringLiteral("[fd00::5"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QUrl> base = TVKNotPublishedPrinterSearcher::baseURLFromAddress(c.typed);
        // The two helpers must agree: a text counts as a valid pattern exactly when a base URL can
        // be made from it. If one of them is loosened alone, this line fails for the row
        // concerned.
        EXPECT_EQ(TVKNotPublishedPrinterSearcher::isPatternValid(c.typed), c.base.has_value());
        ASSERT_EQ(base.has_value(), c.base.has_value());
        if (base) {
            // Full encoding keeps the "%25" of the zone visible; a more readable form of the URL
            // could hide whether the percent sign was escaped.
            EXPECT_EQ(base->toString(QUrl::FullyEncoded), *c.base);
        }
    }
}

// Two interfaces count, eth7 and wlp9s0, and two do not, lo and tun5. The records hold no
// interface type, so the name is all the searcher is given to tell the kinds apart.
TEST(NotPublishedPrinterSearcher, SubnetTestCountsEthernetClassAndWiFiInterfacesOnly) {
    const FixedInterfaces interfaces({
        interfaceOf("eth7", AF_INET, "192.168.7.10", "255.255.255.0"),
        interfaceOf("wlp9s0", AF_INET6, "fd00:7::1", "ffff:ffff:ffff:ffff::"),
        interfaceOf("lo", AF_INET, "127.0.0.1", "255.0.0.0"),
        interfaceOf("tun5", AF_INET, "10.8.0.2", "255.255.0.0"),
    });
    const struct {
        const char *address;
        bool inRange;
    } cases[] = {
        {"192.168.7.77", true},   {"192.168.8.77", false}, {"fd00:7::99", true}, {"[fd00:7::99]", true},
        {"fd00:8::99", false},    {"127.0.0.5", false},    {"10.8.3.3", false},  {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVKNotPublishedPrinterSearcher::isIPAddressRangeValid(QString::fromLatin1(c.address), interfaces),
                  c.inRange)
            << c.address;
}

TEST(NotPublishedPrinter, PrintSystemURLFollowsTheSupportedProtocols) {
    const struct {
        const char *name;
        // The order of this list must not decide the result: LPD stands before Socket in one row
        // and socket is still the expected scheme.
        QStringList protocols;
        std::optional<QUrl> IPPURL;
        QString expected;
    } cases[] = {
        {"IPP supported, IPP URL known", {TVKPrintingProtocol::LPD, TVKPrintingProtocol::IPP},
         QUrl(QStringLiteral("ipp://10.0.0.5:631/ipp/printer")), QStringLiteral("ipp://10.0.0.5/ipp/printer")},
        {"IPP URL known, nothing said", {}, QUrl(QStringLiteral("ipp://10.0.0.5/ipp/print")),
         QStringLiteral("ipp://10.0.0.5/ipp/print")},
        {"socket before LPD", {TVKPrintingProtocol::LPD, TVKPrintingProtocol::Socket}, std::nullopt,
         QStringLiteral("socket://10.0.0.5")},
        {"LPD", {TVKPrintingProtocol::LPD}, std::nullopt, QStringLiteral("lpd://10.0.0.5")},
        {"nothing known", {}, std::nullopt, QStringLiteral("ipp://10.0.0.5")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto printer = printerAt(QStringLiteral("10.0.0.5"));
        printer->setSupportedPrintingProtocols(c.protocols);
        printer->setIPPURL(c.IPPURL);
        // A missing URL turns into an empty string here, which equals no expected value, so it
        // fails the row without reading an empty optional.
        EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeMakersDriver).value_or(QString()), c.expected);
    }
    // A link-local host takes the print server's form of its interface.
    auto linkLocal = printerAt(QStringLiteral("fe80::5%eth0"));
    // The zone "%eth0" is expected as "+eth0" behind a "v1." prefix. Only the start of the URL is
    // compared, so the path after the host is left open.
    const QString url = linkLocal->printSystemURLForQueueType(TVKQueueTypeAirPrint).value_or(QString());
    EXPECT_TRUE(url.startsWith(QStringLiteral("ipp://[v1.fe80::5+eth0]"))) << qPrintable(url);
}

TEST(NotPublishedPrinter, QueuesOfItsHostMatch) {
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    // Sets only the identifier and the device URI of the queue, since the URI is what differs
    // between the rows.
    auto queue = [&](const QString &uri) {
        PrintSystemPrinter p;
        p.identifier = QStringLiteral("q");
        p.deviceURI = uri;
        return TVKPrinterQueue::make(p, system);
    };
    // The printer is a temporary that the test lets go at the end of this statement, so the block
    // has to hold whatever it needs for the later calls.
    const auto v4 = printerAt(QStringLiteral("10.0.0.5"))->queueMatchingBlock();
    const auto linkLocal = printerAt(QStringLiteral("fe80::5%eth0"))->queueMatchingBlock();
    // This printer has neither a host address nor a base URL. It must match no queue, not even one
    // whose URI names a host.
    const auto noHost = std::make_shared<TVKNotPublishedPrinter>()->queueMatchingBlock();
    const struct {
        const char *name;
        // A reference to one of the three blocks above, which outlive the table.
        const TVKQueueMatchingBlock &block;
        QString uri;
        TVKQueueMatchResult expected;
    } cases[] = {
        {"same host", v4, QStringLiteral("ipp://10.0.0.5/ipp/print"), TVKQueueMatchThisDevice},
        {"same host, socket", v4, QStringLiteral("socket://10.0.0.5:9100"), TVKQueueMatchThisDevice},
        {"other host", v4, QStringLiteral("ipp://10.0.0.6/ipp/print"), TVKQueueMatchNone},
        {"usb queue", v4, QStringLiteral("usb://QZ/Model?serial=1"), TVKQueueMatchNone},
        {"print-server form of the link-local host", linkLocal, QStringLiteral("ipp://[v1.FE80::5+eth0]/ipp/print"),
         TVKQueueMatchThisDevice},
        {"printer without host", noHost, QStringLiteral("ipp://10.0.0.5/"), TVKQueueMatchNone},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.block(*queue(c.uri)), c.expected) << c.name;
}

TEST(NotPublishedPrinter, CapabilitiesWarningsAndInstructions) {
    auto printer = printerAt(QStringLiteral("10.0.0.5"));
    printer->setDeviceIdentifier(QStringLiteral("5A3C1E00-0000-4000-8000-00000000A1B2"));
    EXPECT_TRUE(printer->isPrintCapable());
    EXPECT_FALSE(printer->isScanCapable());
    // The identifier was set with capital letters; the UUID string is expected in lower case.
    EXPECT_EQ(printer->deviceUUIDString(), QStringLiteral("5a3c1e00-0000-4000-8000-00000000a1b2"));
    EXPECT_EQ(printer->locationType(), TVKPrinterLocationTypeManual);
    EXPECT_EQ(printer->displayedName(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(printer->printerURI(), QUrl(QStringLiteral("ipp://10.0.0.5")));
    EXPECT_EQ(printer->products(), QStringList{QStringLiteral("QZ Model 400")});
    EXPECT_EQ(printer->setupWarningInfo()->value(TVKSetupWarningTitleKey),
              QStringLiteral("Scanning functions will not be available"));
    // The declared scan manifest is the only change since the scan check above, so it alone turns
    // scanning on.
    printer->setScanManifestDeclared(true);
    EXPECT_TRUE(printer->isScanCapable());

    // No scan manifest is declared on this printer. It is built like the first one except for host
    // and model name, so the model name is what makes it a device that scans and does not print.
    auto scanner = printerAt(QStringLiteral("10.0.0.6"), QStringLiteral("QZ SKIVORN 5000"));
    EXPECT_FALSE(scanner->isPrintCapable());
    EXPECT_TRUE(scanner->isScanCapable());
    EXPECT_EQ(scanner->setupWarningInfo()->value(TVKSetupWarningTitleKey),
              QStringLiteral("Unsupported connection type."));

    // Socket comes first in each list that has entries, yet it is chosen only when it stands
    // alone. The order of preference differs from that of the print-system URL: here LPD wins over
    // Socket, there socket wins over LPD.
    const struct {
        QStringList protocols;
        QString second;
    } lines[] = {
        {{TVKPrintingProtocol::Socket, TVKPrintingProtocol::LPD},
         QStringLiteral("Choose \"Line Printer Daemon - LPD\" from the Protocol pop-up menu.")},
        {{TVKPrintingProtocol::Socket, TVKPrintingProtocol::IPP},
         QStringLiteral("Choose \"Internet Printing Protocol - IPP\" from the Protocol pop-up menu.")},
        {{TVKPrintingProtocol::Socket}, QStringLiteral("Choose \"QZ Portwell - Socket\" from the Protocol pop-up menu.")},
        {{}, QStringLiteral("Choose a protocol supported by your printer from the Protocol pop-up menu.")},
    };
    // One printer runs through all rows, so setting the protocols must replace the earlier list.
    // The empty last row would otherwise still name the protocol of the row before.
    for (const auto &l : lines) {
        printer->setSupportedPrintingProtocols(l.protocols);
        EXPECT_EQ(printer->selectionInstructionsForAddPrinterScreen(),
                  (QStringList{QStringLiteral("Select the IP tab and then enter 10.0.0.5 in the Address field."), l.second}));
    }
}

TEST(NotPublishedPrinter, ArchiveKeepsIdentityButNotAddressesIPPURLOrProtocols) {
    // The archive refers to classes by their registered names, so registration comes before the
    // round trip.
    TVKNotPublishedPrinter::registerCodingClasses();
    auto printer = printerAt(QStringLiteral("10.0.0.5"));
    printer->setModelDescription(QStringLiteral("QZ Model 400 Series"));
    printer->setSerialNumber(QStringLiteral("SN0001"));
    printer->setDeviceIdentifier(QStringLiteral("uuid-1"));
    printer->setImageURL(QUrl(QStringLiteral("http://10.0.0.5/images/printer.png")));
    printer->setIPPURL(QUrl(QStringLiteral("ipp://10.0.0.5/ipp/printer")));
    printer->setScanManifestDeclared(true);
    printer->setSupportedPrintingProtocols({TVKPrintingProtocol::IPP});

    const Result<QByteArray> data = KeyedArchiver::archivedData(CodingObject(printer));
    ASSERT_TRUE(data.ok());
    // The class list restricts what the archive may produce to this printer class.
    const auto restored = KeyedUnarchiver::unarchivedObjectOfClass<TVKNotPublishedPrinter>(
        data.value(), {TVKNotPublishedPrinter::ClassName});
    ASSERT_TRUE(restored.ok());
    const auto &r = restored.value();
    EXPECT_EQ(r->baseURL(), printer->baseURL());
    EXPECT_EQ(r->modelName(), QStringLiteral("QZ Model 400"));
    EXPECT_EQ(r->modelDescription(), QStringLiteral("QZ Model 400 Series"));
    EXPECT_EQ(r->serialNumber(), QStringLiteral("SN0001"));
    EXPECT_EQ(r->deviceIdentifier(), QStringLiteral("uuid-1"));
    EXPECT_EQ(r->imageURL(), printer->imageURL());
    EXPECT_EQ(r->locationDetails(), QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(r->scanManifestDeclared());
    // The address set was filled by printerAt and is expected back empty, although the location
    // details still hold the same text. Code that needs the addresses after a restore has to
    // obtain them again.
    EXPECT_EQ(r->hostIPAddresses(), QSet<QString>());
    EXPECT_FALSE(r->IPPURL().has_value());
    EXPECT_TRUE(r->supportedPrintingProtocols().isEmpty());
    // Without protocols or an IPP URL the print-system URL is plain IPP; the connect step's
    // protocols decide again.
    EXPECT_EQ(r->printSystemURLForQueueType(TVKQueueTypeMakersDriver), QStringLiteral("ipp://10.0.0.5"));
    // The restored object stays usable: the host kept in its base URL is enough to build a socket
    // URL as soon as protocols are set.
    r->setSupportedPrintingProtocols({TVKPrintingProtocol::Socket});
    EXPECT_EQ(r->printSystemURLForQueueType(TVKQueueTypeMakersDriver), QStringLiteral("socket://10.0.0.5"));
}

} // namespace
