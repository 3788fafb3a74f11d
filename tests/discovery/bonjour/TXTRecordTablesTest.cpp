// The TXT key table, the discovery info of a net service and the service-name split.
#include "discovery/bonjour/TVKBonjourPrinting1284DeviceIDServiceName.h"
#include "discovery/bonjour/TVKBonjourPrintingExtension.h"
#include "discovery/bonjour/TVKSoftwareComponentInfo.h"
#include "tests/discovery/bonjour/BonjourTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace pravon;
using namespace pravon::test;
using namespace pravon::TVKSoftwareComponentInfo;

namespace {
// Checks three text-level steps of Bonjour discovery: reading typed values from TXT keys, turning
// a resolved net service into discovery info and addresses, and splitting a service name into name
// and location. The show overloads bring the different result types to one text form, with "nil"
// for an absent value, so a single table can compare them all.
QString show(const std::optional<bool> &v) { return v ? (*v ? "YES" : "NO") : "nil"; }
// Parts are joined with "|", while the TXT values use commas, so a list that was not split shows
// up: "document,envelope" must read "document|envelope".
QString show(const std::optional<QStringList> &v) { return v ? v->join("|") : "nil"; }
QString show(const std::optional<QUrl> &v) { return v ? v->toString() : "nil"; }
// Hex text makes the raw bytes comparable: the 16 bytes of a UUID show as 32 lower-case digits
// without hyphens.
QString show(const std::optional<QByteArray> &v) { return v ? QString::fromLatin1(v->toHex()) : "nil"; }
// Tells a null string from an empty one: null reads "nil", empty reads "".
QString show(const QString &v) { return v.isNull() ? "nil" : v; }
} // namespace

TEST(TXTRecordTablesTest, KeyTable) {
    // Holds competing keys on purpose: usb_MFG beside mfg to show which one wins, and mdl without
    // usb_MDL to show the fallback.
    const TVKDiscoveryInfo full{
        {"rp", "ipp/print"}, {"rfo", "ipp/fax"}, {"note", "Room 1"}, {"ty", "QZ Model 400"},
        {"product", "(QZ Model 400)"}, {"pdl", "application/pdf,image/urf"}, {"adminurl", "http://printer.local/"},
        {"UUID", "6D4FF0CE-7156-11F5-9D3B-00A0B8C2A7C9"}, {"priority", "07"}, {"kind", "document,envelope"},
        {"Color", "T"}, {"Duplex", "t"}, {"PaperMax", "legal-A4"}, {"TLS", "1.2"}, {"URF", "CP1,RS300"},
        {"usb_MFG", "QZ"}, {"mfg", "Other"}, {"mdl", "Model 400 Mini"}, {"usb_SN", "X123"}, {"Scan", "t"},
        {"Fax", "F"}};
    // The result is already text when the row is built, so the accessors run while the table is
    // being initialised and the loop only compares.
    struct Row {
        const char *name;
        QString got;
        const char *expected;
    };
    // Letter case matters differently per key: Duplex "t" reads NO, while Scan "t" reads YES. The
    // device ID takes its fields from the usb_ keys alone, so mfg and mdl do not appear in
    // "MFG:QZ;SN:X123".
    const Row rows[] = {
        {"rp", show(com_qz_tarvik_printerQueueName(full)), "ipp/print"},
        {"rp text", show(com_qz_tarvik_relativePrinterURI(full)), "ipp/print"},
        {"rfo", show(com_qz_tarvik_FaxQueuePath(full)), "ipp/fax"},
        {"note", show(com_qz_tarvik_printerNote(full)), "Room 1"},
        {"ty", show(com_qz_tarvik_printerMakeAndModelDescription(full)), "QZ Model 400"},
        {"product", show(com_qz_tarvik_PostScriptProduct(full)), "(QZ Model 400)"},
        {"pdl", show(com_qz_tarvik_printerPDLMIMETypes(full)), "application/pdf|image/urf"},
        {"adminurl", show(com_qz_tarvik_printerAdminURL(full)), "http://printer.local/"},
        {"UUID lower case", show(com_qz_tarvik_deviceUUIDString(full)), "6d4ff0ce-7156-11f5-9d3b-00a0b8c2a7c9"},
        {"UUID bytes", show(com_qz_tarvik_deviceUUID(full)), "6d4ff0ce715611f59d3b00a0b8c2a7c9"},
        {"UUID unchanged", show(com_qz_tarvik_printerUUID(full)), "6D4FF0CE-7156-11F5-9D3B-00A0B8C2A7C9"},
        {"priority", show(com_qz_tarvik_servicePriority(full)), "07"},
        {"kind", show(com_qz_tarvik_supportedKindsOfPrinting(full)), "document|envelope"},
        {"Color T", show(com_qz_tarvik_printerSupportsColor(full)), "YES"},
        {"Duplex t is not T", show(com_qz_tarvik_printerSupportsDuplex(full)), "NO"},
        {"PaperMax", show(com_qz_tarvik_paperMax(full)), "legal-A4"},
        {"TLS", show(com_qz_tarvik_maximumTLSVersion(full)), "1.2"},
        {"URF", show(com_qz_tarvik_supportedURFCapabilities(full)), "CP1|RS300"},
        {"usb_MFG before mfg", show(com_qz_tarvik_printerManufacturer(full)), "QZ"},
        {"mdl when usb_MDL is absent", show(com_qz_tarvik_printerModel(full)), "Model 400 Mini"},
        {"usb_SN", show(com_qz_tarvik_printerSerialNumber(full)), "X123"},
        {"Scan t counts", show(com_qz_tarvik_isScanCapable(full)), "YES"},
        {"Fax F", show(com_qz_tarvik_isFaxCapable(full)), "NO"},
        {"device ID from usb keys", show(com_qz_tarvik_printer1284DeviceID(full)), "MFG:QZ;SN:X123"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.got, QString::fromUtf8(row.expected)) << row.name;

    // Without any keys the accessors must answer nil, not an empty text, list or URL, so callers
    // can tell "not announced" from "announced as empty".
    const TVKDiscoveryInfo empty;
    EXPECT_EQ(show(com_qz_tarvik_printerQueueName(empty)), "nil");
    EXPECT_EQ(show(com_qz_tarvik_printerPDLMIMETypes(empty)), "nil");
    EXPECT_EQ(show(com_qz_tarvik_printerAdminURL(empty)), "nil");
    EXPECT_EQ(show(com_qz_tarvik_deviceUUID(empty)), "nil");
    EXPECT_EQ(show(com_qz_tarvik_servicePriority(empty)), "nil");
    EXPECT_EQ(show(com_qz_tarvik_isScanCapable(empty)), "nil");
    // Passes for an absent value as well as for a false one, the way a caller that needs a plain
    // bool reads it.
    EXPECT_FALSE(com_qz_tarvik_isFaxCapable(empty).value_or(false));
    EXPECT_EQ(show(com_qz_tarvik_printer1284DeviceID(empty)), "nil");

    // Text that does not parse as a UUID gives nil, not a partial byte string.
    EXPECT_EQ(show(com_qz_tarvik_deviceUUID({{"UUID", "6d4ff0ce-xyz"}})), "nil");
    EXPECT_EQ(show(com_qz_tarvik_printer1284DeviceID({{"usb_MFG", "QZ"}, {"usb_MDL", "Model 400"}})),
              "MFG:QZ;MDL:Model 400");
    // The order of the fields does not follow the order of the entries: MDL is given first here,
    // yet MFG leads, then MDL, and the remaining keys come after them.
    EXPECT_EQ(show(com_qz_tarvik_printer1284DeviceID({{"usb_MDL", "M"}, {"usb_MFG", "QZ"}, {"usb_Z", "z"}, {"usb_CLS", "PRINTER"}})),
              "MFG:QZ;MDL:M;CLS:PRINTER;Z:z");
    // With no usb_MFG present, the plain mfg key supplies the manufacturer.
    EXPECT_EQ(show(com_qz_tarvik_printerManufacturer({{"mfg", "Other"}})), "Other");
}

TEST(TXTRecordTablesTest, DiscoveryInfoOfANetService) {
    // No TXT data: empty info, every accessor nil, the booleans read as NO.
    const auto bare = NetService::makeResolved({"P", "_ipp._tcp.", "local."}, resolvedData({}));
    EXPECT_TRUE(TVKBonjourPrintingExtension::com_qz_tarvik_bonjourDiscoveryInfo(*bare).isEmpty());
    // Missing TXT data gives no dictionary at all, whereas the discovery info above is present but
    // empty.
    EXPECT_FALSE(TVKBonjourPrintingExtension::com_qz_tarvik_TXTRecordDictionary(*bare));

    // A value that is no UTF-8 and a key without value are left out.
    const auto service = resolvedNetService("Office", "_ipp._tcp.", {"ty=QZ Model 400", "bad=\xff\xfe", "flag", "empty="},
                                            {"0.0.0.0", "192.168.1.20", "10.0.0.1", "fe80::1%1"});
    const TVKDiscoveryInfo info = TVKBonjourPrintingExtension::com_qz_tarvik_bonjourDiscoveryInfo(*service);
    // Of the four entries two survive. "empty=" has a value, the empty string, and so stays,
    // unlike "flag", which has no "=".
    EXPECT_EQ(info, (TVKDiscoveryInfo{{"ty", "QZ Model 400"}, {"empty", ""}}));
    // The identifier is the name, a dot, the type and the domain; the type already ends in a dot,
    // so none is added before "local.".
    EXPECT_EQ(TVKBonjourPrintingExtension::com_qz_tarvik_identifier(*service), "Office._ipp._tcp.local.");
    EXPECT_EQ(TVKBonjourPrintingExtension::com_qz_tarvik_IPAddresses(*service),
              (QSet<QString>{"192.168.1.20", "10.0.0.1", "fe80::1"}));
    // Two IPv4 addresses: the one resolved last.
    EXPECT_EQ(TVKBonjourPrintingExtension::com_qz_tarvik_IPAddressForFamily(*service, AF_INET), "10.0.0.1");
    // The length is passed explicitly because the address contains zero bytes, at which a plain C
    // string would end after 0x0a.
    EXPECT_EQ(TVKBonjourPrintingExtension::com_qz_tarvik_IPv4AddressData(*service), QByteArray("\x0a\x00\x00\x01", 4));
    EXPECT_EQ(TVKBonjourPrintingExtension::com_qz_tarvik_IPv6AddressData(*service).size(), 16);
    EXPECT_TRUE(TVKBonjourPrintingExtension::com_qz_tarvik_IPAddressForFamily(*bare, AF_INET6).isNull());
}

// The location comes from a bracketed ending or, for shared printers, from the text after " @ ".
// The table fixes which one applies and when the name stays whole.
TEST(TXTRecordTablesTest, ServiceNameSplit) {
    struct Case {
        QString serviceName;
        bool shared;
        const char *name;
        const char *location; // nullptr: no location
    };
    // Round brackets come back as square ones, and one character is too short: "(X)" stays in the
    // name while "(CD)" becomes "[CD]". A bracketed ending goes before the "@" part even when
    // shared, so "Printer @ Mac (23)" gives "[23]". If nothing precedes the bracket, as in
    // "(Office)", the name keeps the full text and the location is still set.
    const Case cases[] = {
        {"QZ Model 400 [3C4A92]", false, "QZ Model 400", "[3C4A92]"},
        {"Office (Floor 2)", false, "Office", "[Floor 2]"},
        {"Laser @ Office Mac", true, "Laser", "Office Mac"},
        {"Laser @ Office Mac", false, "Laser @ Office Mac", nullptr},
        {"A (B) (CD)", false, "A (B)", "[CD]"},
        {"Printer (X)", false, "Printer (X)", nullptr},
        {"(Office)", false, "(Office)", "[Office]"},
        {"Printer @ Mac (23)", false, "Printer @ Mac", "[23]"},
        {"Printer @ Mac (23)", true, "Printer @ Mac", "[23]"},
        {"Printer [  ]", false, "Printer", ""},
        {"Office (Floor 2)  \n", false, "Office", "[Floor 2]"},
        {"X", false, "X", nullptr},
        {"   ", false, "   ", nullptr},
        {"()", false, "()", nullptr},
        {"No brackets", false, "No brackets", nullptr},
        {"Missing open)", false, "Missing open)", nullptr},
    };
    for (const Case &c : cases) {
        // Some names occur twice and differ only in the shared flag, so the flag is part of the
        // failure text.
        SCOPED_TRACE(c.serviceName.toStdString() + (c.shared ? " (shared)" : ""));
        QString name, location;
        TVKBonjourPrinting1284DeviceID::com_qz_tarvik_splitServiceName(c.serviceName, &name, &location, c.shared);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        // Null and empty locations are different results: "Printer [  ]" has a location that is
        // empty, "X" has none.
        if (c.location) {
            EXPECT_FALSE(location.isNull());
            EXPECT_EQ(location, QString::fromUtf8(c.location));
        } else {
            EXPECT_TRUE(location.isNull()) << location.toStdString();
        }
    }
    // This call takes no shared flag and still reads the part after the "@".
    EXPECT_EQ(TVKBonjourPrinting1284DeviceID::com_qz_tarvik_serviceNameLocationPart("Laser @ Office Mac"), "Office Mac");
    EXPECT_TRUE(TVKBonjourPrinting1284DeviceID::com_qz_tarvik_serviceNameLocationPart("Laser").isNull());
    // Either output may be absent.
    TVKBonjourPrinting1284DeviceID::com_qz_tarvik_splitServiceName("Office (Floor 2)", nullptr, nullptr, true);
}
