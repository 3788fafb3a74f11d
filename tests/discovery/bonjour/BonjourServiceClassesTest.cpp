// The service classes: catalog, priority, make and model, maker test, capabilities, URLs,
// AirPrint test and keyed archiving.
#include "discovery/bonjour/TVKIPPPrintService.h"
#include "discovery/bonjour/TVKIPPSPrintService.h"
#include "discovery/bonjour/TVKLPDPrintService.h"
#include "discovery/bonjour/TVKNetServiceOriginChecker.h"
#include "discovery/bonjour/TVKPDLDataStreamPrintService.h"
#include "discovery/bonjour/TVKRIOUSBPrintService.h"
#include "discovery/bonjour/TVKRestoredNetServiceInfo.h"
#include "discovery/bonjour/TVKUScanNetworkService.h"
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "platform/dnssd/SimulatedDNSSDBackend.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "tests/discovery/bonjour/BonjourTestSupport.h"
#include "tests/discovery/support/ServiceResolveRecorder.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// IPP device data made the way a restored printer gets it: from a keyed archive.
class DeviceDataFields : public ICoding {
public:
    // These two fields stand for the part of the device data that the tests set; they are written
    // under the keys "modelName" and "moreInfoURL".
    QString modelName;
    QUrl moreInfoURL;
    // Answers the name of the real class, so the archive claims to hold a TVKIPPDeviceData and the
    // decoder builds one from these fields.
    QString className() const override { return TVKIPPDeviceData::ClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override {
        coder.encodeString("modelName", modelName);
        // A default QUrl is not valid, so for callers that give no URL the key is left out of the
        // archive altogether.
        if (moreInfoURL.isValid())
            coder.encodeUrl("moreInfoURL", moreInfoURL);
    }
};

// Goes through a full archive and decode: the fields are encoded under the name of the real class,
// then decoded with that class as the sole one allowed. Returns null when decoding fails, and the
// failed expectation marks the test.
std::shared_ptr<TVKIPPDeviceData> deviceData(const QString &modelName, const QUrl &moreInfoURL = {}) {
    TVKBonjourServices::registerClasses();
    auto fields = std::make_shared<DeviceDataFields>();
    fields->modelName = modelName;
    fields->moreInfoURL = moreInfoURL;
    const auto archive = KeyedArchiver::archivedData(CodingObject(fields));
    EXPECT_TRUE(archive.ok());
    auto decoded = KeyedUnarchiver::unarchivedObjectOfClass<TVKIPPDeviceData>(archive.value(), {TVKIPPDeviceData::ClassName});
    EXPECT_TRUE(decoded.ok());
    return decoded.ok() ? decoded.value() : nullptr;
}

// A TXT record that passes the AirPrint test with nothing to spare: the test below drops the
// entries one at a time and expects a failure each time. "adminurl" must stay first, because that
// test removes it with removeFirst().
const QList<QByteArray> AirPrintTXT = {"adminurl=http://printer.local/", "note=Room 1", "pdl=application/pdf,image/urf",
                                       "product=(QZ Model 400)", "rp=ipp/print", "Color=T", "Duplex=F",
                                       "URF=CP1,RS300", "UUID=6D4FF0CE-7156-11F5-9D3B-00A0B8C2A7C9"};

} // namespace

// Checks the map from service type to class that the browser and printServiceForNetService()
// depend on. A type added to the catalog has to be added to the counts, the set and the table
// here.
TEST(BonjourServiceClassesTest, CatalogServesTheSixTypes) {
    TVKBonjourServices::registerClasses();
    TVKBonjourServices::registerClasses(); // once only
    EXPECT_EQ(TVKBonjourService::serviceClassesCatalog().size(), 6);
    // Compared as a set, so the order of registration does not matter. The type names carry their
    // trailing dot.
    EXPECT_EQ(TVKBonjourService::discoveryServiceTypes(),
              (QSet<QString>{"_ipp._tcp.", "_ipps._tcp.", "_printer._tcp.", "_pdl-datastream._tcp.",
                             "_riousbprint._tcp.", "_uscan._tcp."}));
    struct Case {
        const char *type;
        QString className;
    };
    const Case cases[] = {{"_ipp._tcp.", TVKIPPPrintService::ClassName},
                          {"_ipps._tcp.", TVKIPPSPrintService::ClassName},
                          {"_printer._tcp.", TVKLPDPrintService::ClassName},
                          {"_pdl-datastream._tcp.", TVKPDLDataStreamPrintService::ClassName},
                          {"_riousbprint._tcp.", TVKRIOUSBPrintService::ClassName},
                          {"_uscan._tcp.", TVKUScanNetworkService::ClassName}};
    for (const Case &c : cases) {
        const auto service = makeService(c.type, {"ty=QZ Model 400"});
        ASSERT_TRUE(service) << c.type;
        EXPECT_EQ(service->className(), c.className);
        EXPECT_EQ(service->serviceType(), TVKService::Bonjour);
    }
    // This type is not in the catalog, so there is no class to make and the result is null, not a
    // generic service.
    EXPECT_FALSE(makeService("_ippusb._tcp.", {}));
    EXPECT_FALSE(makeService("_ipp._tcp.", {"ty=QZ Model 400"}, ""));
}

TEST(BonjourServiceClassesTest, PriorityTable) {
    // Values from 0 to 99 are taken, with a leading zero allowed: "07" gives 7. A larger value, a
    // sign, a trailing letter, an empty value, a missing entry and the last row's bytes outside
    // ASCII all give the default of 50.
    const std::pair<const char *, quint64> cases[] = {
        {"priority=7", 7}, {"priority=07", 7}, {"priority=99", 99}, {"priority=100", 50}, {"priority=-1", 50},
        {"priority=5a", 50}, {"priority=", 50},  {"ty=x", 50},        {"priority=0", 0},     {"priority=\xd9\xa3", 50}};
    for (const auto &[entry, expected] : cases)
        EXPECT_EQ(makeService("_ipp._tcp.", {entry})->priority(), expected) << entry;
}

// Shows which TXT entries win when several could name the model. "product" comes first, then
// manufacturer and model joined by a blank, then the model alone, and "ty" last.
TEST(BonjourServiceClassesTest, MakeAndModelTable) {
    struct Case {
        QList<QByteArray> txt;
        const char *expected;
    };
    // The brackets around "product" are stripped, and a value without them is taken as it is.
    // "product=(" leaves nothing after stripping, so that row falls through to usb_MFG and usb_MDL
    // and gives "QZ M". The second row shows that a usb_ key and a plain one can be combined.
    const Case cases[] = {
        {{"product=(QZ Model 400)", "ty=Other words"}, "QZ Model 400"},
        {{"usb_MFG=QZ", "mdl=Model 7", "ty=T"}, "QZ Model 7"},
        {{"mdl=Model 7", "ty=T"}, "Model 7"},
        {{"ty=QZ Model 400"}, "QZ Model 400"},
        {{"product=(", "usb_MFG=QZ", "usb_MDL=M"}, "QZ M"},
        {{"product=Plain"}, "Plain"},
    };
    for (const Case &c : cases) {
        const auto service = makeService("_ipp._tcp.", c.txt);
        EXPECT_EQ(service->makeAndModelName(), QString::fromUtf8(c.expected)) << c.txt.join(",").toStdString();
        // The model description has no source of its own here; it must follow the make and model
        // in every row.
        EXPECT_EQ(service->modelDescription(), service->makeAndModelName());
    }
    // Without "ty" the name is the service name.
    EXPECT_EQ(makeService("_ipp._tcp.", {"mdl=M"})->humanReadableName(), "Office Printer");
    // The human readable name comes from "ty", unlike the make and model, which prefers other
    // entries.
    EXPECT_EQ(makeService("_ipp._tcp.", {"ty=QZ Model 400"})->humanReadableName(), "QZ Model 400");
}

TEST(BonjourServiceClassesTest, MakerTestTable) {
    struct Case {
        QList<QByteArray> txt;
        bool expected;
    };
    // A manufacturer entry that does not match outweighs a matching "ty": "mfg=QZ Inc" gives false
    // although "ty" starts with QZ. Without a manufacturer, "ty" or "product" must begin with the
    // word QZ in either case, so "qz model 400" passes and "QZModel" does not. An empty record
    // gives false.
    const Case cases[] = {
        {{"usb_MFG=Other", "ty=QZ Model 400"}, false},
        {{"ty=qz model 400"}, true},
        {{"ty=Other Model", "product=(QZ Model 400)"}, true},
        {{"ty=QZModel"}, false},
        {{"mfg=Quazel-Zedmont", "ty=QZ Model 400"}, true},
        {{"mfg=quazel-zedmont", "mdl=QZ X"}, true},
        {{"mfg=QZ Inc", "ty=QZ Model 400"}, false},
        {{"product=QZ Model 400"}, true},
        {{}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(makeService("_ipp._tcp.", c.txt)->isQZDeviceService(), c.expected) << c.txt.join(",").toStdString();
    // The IPP service also trusts the model name its printer reports.
    auto ipp = std::static_pointer_cast<TVKIPPPrintService>(makeService("_ipp._tcp.", {"ty=Laser"}));
    // Checked before the update, so that the change to true can come from nothing but the IPP
    // data.
    EXPECT_FALSE(ipp->isQZDeviceService());
    // The model name is in lower case here to show that this comparison ignores case as well.
    ipp->updateWithIPPData(deviceData("qz Model 400"));
    EXPECT_TRUE(ipp->isQZDeviceService());
}

TEST(BonjourServiceClassesTest, CapabilitiesPerClass) {
    struct Case {
        const char *type;
        QList<QByteArray> txt;
        // The order matters: the rows below fill these four flags by position, as print, scan, fax
        // and AirFax.
        bool print, scan, fax, airFax;
    };
    // AirFax needs both "Fax" and "rfo": the first row has the two and gets it, the second has
    // "Fax=T" alone and is a plain fax. Flag values ignore case, as "Fax=t" shows. A _riousbprint
    // service is a fax by the word at the end of its "ty", and the fax row does not scan in spite
    // of "Scan=T". A _uscan service scans in each row here, prints unless "ty" names one of the
    // two scanner models, and ignores "Fax=T".
    const Case cases[] = {
        {"_ipp._tcp.", {"Scan=T", "Fax=t", "rfo=ipp/fax"}, true, true, true, true},
        {"_ipp._tcp.", {"Fax=T"}, true, false, true, false},
        {"_ipps._tcp.", {"Scan=F"}, true, false, false, false},
        {"_printer._tcp.", {"Scan=T"}, true, true, false, false},
        {"_pdl-datastream._tcp.", {"Fax=T", "rfo=x"}, true, false, true, true},
        {"_riousbprint._tcp.", {"ty=QZ Model 400 fax", "Scan=T"}, true, false, true, false},
        {"_riousbprint._tcp.", {"ty=QZ Model 400"}, true, false, false, false},
        {"_uscan._tcp.", {"ty=QZ Skivorn 300"}, false, true, false, false},
        {"_uscan._tcp.", {"ty=QZ Tarrow Belvine 2"}, false, true, false, false},
        {"_uscan._tcp.", {}, true, true, false, false},
        {"_uscan._tcp.", {"ty=QZ Model 400", "Fax=T"}, true, true, false, false},
    };
    for (const Case &c : cases) {
        const auto service = makeService(c.type, c.txt);
        // Adds the type and TXT record to a failure message, since the four checks below would
        // otherwise not tell which row failed.
        SCOPED_TRACE(std::string(c.type) + " " + c.txt.join(",").toStdString());
        EXPECT_EQ(service->isPrintCapable(), c.print);
        EXPECT_EQ(service->isScanCapable(), c.scan);
        EXPECT_EQ(service->isFaxCapable(), c.fax);
        EXPECT_EQ(service->isAirFaxCapable(), c.airFax);
    }
    // The upper-case "FAX" matches too. The cast relies on the catalog giving this class for the
    // type, which the catalog test checks.
    auto rio = std::static_pointer_cast<TVKRIOUSBPrintService>(makeService("_riousbprint._tcp.", {"ty=QZ M FAX"}));
    EXPECT_TRUE(rio->isFax());
    EXPECT_FALSE(rio->isSharedPrinterService());
}

// The text form is built from the identifier as host, an optional queue path and an optional
// query. It is the form that works for all names; the QUrl form exists just when QUrl accepts the
// host.
TEST(BonjourServiceClassesTest, PrintSystemURLs) {
    const auto withUUID = makeService("_ipp._tcp.", {"UUID=6D4FF0CE-7156-11F5-9D3B-00A0B8C2A7C9"});
    // The blank in the name becomes "%20" and the UUID is written in lower case, whatever its case
    // in the TXT record.
    EXPECT_EQ(withUUID->printSystemURIText(),
              QString("dnssd://Office%20Printer._ipp._tcp.local./?uuid=6d4ff0ce-7156-11f5-9d3b-00a0b8c2a7c9"));
    // A given scheme replaces "dnssd" and nothing else. A null scheme, as in the next check, falls
    // back to the default text.
    EXPECT_EQ(withUUID->printSystemURITextWithScheme("ipp"),
              QString("ipp://Office%20Printer._ipp._tcp.local./?uuid=6d4ff0ce-7156-11f5-9d3b-00a0b8c2a7c9"));
    EXPECT_EQ(withUUID->printSystemURITextWithScheme(QString()), withUUID->printSystemURIText());
    // A name with a blank is no host name QUrl accepts: only the text form carries it.
    EXPECT_FALSE(withUUID->printSystemURL());
    // A name without blanks is accepted as a host, so the same service type now has a QUrl as
    // well.
    const auto plainName = makeService("_ipp._tcp.", {"UUID=ABC"}, "Office");
    // The value is dereferenced below, so the test has to stop here when there is none.
    ASSERT_TRUE(plainName->printSystemURL());
    EXPECT_EQ(plainName->printSystemURL()->query(), "uuid=abc");
    EXPECT_EQ(plainName->deviceURL(), plainName->printSystemURL());
    EXPECT_EQ(plainName->printSystemURL()->scheme(), "dnssd");

    // Without a UUID the text ends at the slash, with no empty query after it.
    EXPECT_EQ(makeService("_ipp._tcp.", {})->printSystemURIText(), QString("dnssd://Office%20Printer._ipp._tcp.local./"));
    // This class puts "bidi" in the query and leaves the UUID out, even though the record has one.
    EXPECT_EQ(makeService("_pdl-datastream._tcp.", {"UUID=abc"})->printSystemURIText(),
              QString("dnssd://Office%20Printer._pdl-datastream._tcp.local./?bidi"));
    // For LPD the "rp" value becomes the path: "rp=queue1" gives "/queue1", followed by the UUID
    // query. Without "rp", as in the next check, the path is a bare slash.
    EXPECT_EQ(makeService("_printer._tcp.", {"rp=queue1", "UUID=AB"})->printSystemURIText(),
              QString("dnssd://Office%20Printer._printer._tcp.local./queue1?uuid=ab"));
    EXPECT_EQ(makeService("_printer._tcp.", {})->printSystemURIText(), QString("dnssd://Office%20Printer._printer._tcp.local./"));
    // Characters that would change the URI's structure are escaped in the host.
    EXPECT_EQ(makeService("_ipp._tcp.", {}, "A/B?C#D")->printSystemURIText(),
              QString("dnssd://A%2FB%3FC%23D._ipp._tcp.local./"));
    // A device's name with its brackets: escaped, as the print server reads no "[" in a name.
    EXPECT_EQ(makeService("_ipp._tcp.", {"UUID=AB"}, "QZ Model 400 [1A2B3C]")->printSystemURIText(),
              QString("dnssd://QZ%20Model%20400%20%5B1A2B3C%5D._ipp._tcp.local./?uuid=ab"));
    EXPECT_FALSE(makeService("_printer._tcp.", {})->deviceImageURL());
}

TEST(BonjourServiceClassesTest, AirPrintTestAndSharedQueues) {
    auto full = std::static_pointer_cast<TVKIPPPrintService>(makeService("_ipp._tcp.", AirPrintTXT));
    EXPECT_TRUE(full->conformsToAirPrint());
    // The queue path here is "ipp/print"; a shared queue is told by a path such as the
    // "printers/Office" used further down.
    EXPECT_FALSE(full->isSharedPrinterService());
    // Removes one entry from a fresh copy in each round. All nine are required, and it is their
    // presence that counts: the full record passes with "Duplex=F".
    for (const QByteArray &entry : AirPrintTXT) {
        QList<QByteArray> missing = AirPrintTXT;
        missing.removeOne(entry);
        EXPECT_FALSE(makeService("_ipp._tcp.", missing)->conformsToAirPrint()) << entry.toStdString();
    }
    // A missing "adminurl" is made up for by IPP data with a more-info URL.
    QList<QByteArray> noAdmin = AirPrintTXT;
    // Drops "adminurl", which relies on its being the first entry of AirPrintTXT.
    noAdmin.removeFirst();
    auto ipp = std::static_pointer_cast<TVKIPPPrintService>(makeService("_ipp._tcp.", noAdmin));
    ipp->updateWithIPPData(deviceData("QZ Model 400", QUrl("http://printer.local/info")));
    EXPECT_TRUE(ipp->conformsToAirPrint());
    // The fallback shows in adminURL() as well, not just in the AirPrint test.
    EXPECT_EQ(ipp->adminURL(), QUrl("http://printer.local/info"));
    // Only IPP classes test AirPrint.
    EXPECT_FALSE(makeService("_printer._tcp.", AirPrintTXT)->conformsToAirPrint());
    EXPECT_TRUE(makeService("_ipp._tcp.", {"rp=printers/Office"})->isSharedPrinterService());
    EXPECT_FALSE(makeService("_ipp._tcp.", {})->isSharedPrinterService());
}

// Separates two relations. Equality goes by name, type and domain, while belonging to the same
// device also holds between services of different types.
TEST(BonjourServiceClassesTest, IdentityEqualityAndSameDevice) {
    const auto ipp = makeService("_ipp._tcp.", {"ty=QZ Model 400"}, "Office");
    const auto ipps = makeService("_ipps._tcp.", {"ty=QZ Model 400"}, "Office");
    const auto other = makeService("_ipp._tcp.", {}, "Lobby");
    // The parts are the name, a dot, the type with its own trailing dot and the domain: "Office" +
    // "." + "_ipp._tcp." + "local.".
    EXPECT_EQ(ipp->identifier(), "Office._ipp._tcp.local.");
    // The other service has no "ty", so equality does not look at the TXT record. Equal services
    // must then have equal hashes too, or lookups in a hashed container would miss them.
    EXPECT_TRUE(ipp->isEqual(*makeService("_ipp._tcp.", {}, "Office")));
    EXPECT_EQ(ipp->hash(), makeService("_ipp._tcp.", {}, "Office")->hash());
    // The two differ in type alone, which makes them unequal but leaves them on the same device.
    EXPECT_FALSE(ipp->isEqual(*ipps));
    EXPECT_TRUE(ipp->belongsToSameDeviceWithService(ipps.get()));
    EXPECT_FALSE(ipp->belongsToSameDeviceWithService(other.get()));
    EXPECT_FALSE(ipp->belongsToSameDeviceWithService(nullptr));
    EXPECT_EQ(ipp->hostIPv4Addresses(), QSet<QString>{"192.168.1.20"});
    EXPECT_TRUE(ipp->hostIPv6Addresses().isEmpty());
}

TEST(BonjourServiceClassesTest, IPPResolvingWithoutQuery) {
    TVKBonjourServices::registerClasses();
    // One recorder serves all three services below, so its call count runs on from 1 to 3. It is
    // declared first and thus outlives the services that point to it.
    ServiceResolveRecorder delegate;
    // IPP over USB (host "localhost." in any case): told at once, with no data and no query.
    auto usb = std::static_pointer_cast<TVKIPPPrintService>(TVKBonjourService::printServiceForNetService(
        resolvedNetService("USB", "_ipp._tcp.", {"ty=QZ Model 400"}, {"127.0.0.1"}, "LOCALHOST.")));
    usb->setDelegate(&delegate);
    // The answer comes from within this call: the count is checked right after it, without a run
    // loop in between.
    usb->startResolving();
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_FALSE(delegate.data);
    EXPECT_FALSE(usb->IPPClient());
    EXPECT_TRUE(TVKNetServiceOriginChecker::isIPPUSBPrintService(*usb));

    // A resolved service answers with its data; the first data stays.
    auto resolved = std::static_pointer_cast<TVKIPPPrintService>(makeService("_ipp._tcp.", {}));
    const auto first = deviceData("QZ Model 400");
    // Null data is ignored and does not count as an answer, so the service stays unresolved.
    resolved->updateWithIPPData(nullptr);
    EXPECT_FALSE(resolved->isResolved());
    resolved->updateWithIPPData(first);
    // A later update does not replace the data. The check below compares pointers, so it would
    // notice even an equal copy.
    resolved->updateWithIPPData(deviceData("QZ Other"));
    EXPECT_EQ(resolved->IPPData(), first);
    EXPECT_EQ(resolved->printerMakeAndModel(), "QZ Model 400");
    resolved->setDelegate(&delegate);
    resolved->startResolving();
    EXPECT_EQ(delegate.calls, 2);
    EXPECT_EQ(delegate.data, first);

    // Classes without extra data are resolved from the start.
    auto lpd = makeService("_printer._tcp.", {});
    lpd->setDelegate(&delegate);
    lpd->startResolving();
    EXPECT_EQ(delegate.calls, 3);
    // The previous call left the recorder holding real data, so null here shows that the LPD
    // service reported with none of its own.
    EXPECT_FALSE(delegate.data);
}

TEST(BonjourServiceClassesTest, OriginChecks) {
    TVKBonjourServices::registerClasses();
    auto backend = SimulatedDNSSDBackend::make();
    // The local name is set without a domain. A service host matches when it is this name followed
    // by ".local", with or without the last dot and in either case.
    backend->setLocalHostName("MyHost");
    struct Case {
        const char *host;
        bool local;
    };
    // With "MyHost" as the local name, "MYHOST.local" matches, while "myhost.example." has the
    // wrong domain and the bare "myhost" has none.
    const Case cases[] = {{"myhost.local.", true}, {"MYHOST.local", true}, {"myhost.example.", false},
                          {"other.local.", false}, {"myhost", false}};
    for (const Case &c : cases) {
        const auto service = TVKBonjourService::printServiceForNetService(
            resolvedNetService("P", "_ipp._tcp.", {}, {"192.168.1.20"}, c.host));
        EXPECT_EQ(TVKNetServiceOriginChecker::serviceBelongsToLocalhost(*service, *backend), c.local) << c.host;
    }
    backend->setLocalHostName("");
    EXPECT_FALSE(TVKNetServiceOriginChecker::serviceBelongsToLocalhost(
        *makeService("_ipp._tcp.", {}), *backend));
    // Being on localhost is not enough: an LPD service there is not IPP over USB, while the scan
    // service below and the IPP one in the resolving test are.
    const auto lpdOnLocalhost = TVKBonjourService::printServiceForNetService(
        resolvedNetService("P", "_printer._tcp.", {}, {"127.0.0.1"}, "localhost."));
    EXPECT_FALSE(TVKNetServiceOriginChecker::isIPPUSBPrintService(*lpdOnLocalhost));
    const auto scanOnLocalhost = TVKBonjourService::printServiceForNetService(
        resolvedNetService("P", "_uscan._tcp.", {}, {"127.0.0.1"}, "Localhost."));
    EXPECT_TRUE(TVKNetServiceOriginChecker::isIPPUSBPrintService(*scanOnLocalhost));
}

// Archives a resolved service and decodes it again. What was learned from DNS-SD must survive, and
// what was learned over IPP must not.
TEST(BonjourServiceClassesTest, KeyedArchiveRoundTrip) {
    TVKBonjourServices::registerClasses();
    // Two addresses are given so that the comparison of the preferred address further down checks
    // a real choice.
    auto live = resolvedNetService("Office", "_ipps._tcp.", {"ty=QZ Model 400", "UUID=ABC"},
                                   {"192.168.1.20", "127.0.0.1"});
    auto service = std::static_pointer_cast<TVKIPPPrintService>(TVKBonjourService::printServiceForNetService(live));
    // Resolves the service before archiving; otherwise finding the decoded one unresolved would
    // prove nothing.
    service->updateWithIPPData(deviceData("QZ Model 400"));
    const auto archive = KeyedArchiver::archivedData(CodingObject(service));
    ASSERT_TRUE(archive.ok()) << archive.error().toString().toStdString();

    // The list has to cover the classes nested in the archive as well as the service itself, since
    // decoding refuses a class that is not on it.
    const auto allowed = TVKBonjourService::codingClassNames();
    auto decoded = KeyedUnarchiver::unarchivedObjectOfClass<TVKBonjourService>(archive.value(), allowed);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toString().toStdString();
    // Decoding asked for the base class, yet the concrete class comes back, chosen by the class
    // name in the archive.
    auto restored = std::dynamic_pointer_cast<TVKIPPSPrintService>(decoded.value());
    ASSERT_TRUE(restored);
    // The decoded service holds a stored record of its network data instead of a live one.
    EXPECT_TRUE(std::dynamic_pointer_cast<TVKRestoredNetServiceInfo>(restored->netService()));
    EXPECT_EQ(restored->identifier(), "Office._ipps._tcp.local.");
    EXPECT_EQ(restored->discoveryInfo(), service->discoveryInfo());
    EXPECT_EQ(restored->hostName(), "printer.local.");
    EXPECT_EQ(restored->netService()->port(), 631);
    EXPECT_EQ(restored->hostIPAddresses(), service->hostIPAddresses());
    // Compared with the original rather than a fixed address, so the test holds whichever of the
    // two is preferred.
    EXPECT_EQ(restored->netService()->preferredHostIPAddress(), service->netService()->preferredHostIPAddress());
    // The IPP data is not archived: the decoded service is unresolved.
    EXPECT_FALSE(restored->isResolved());
    EXPECT_FALSE(restored->IPPClient());

    // An unresolved snapshot keeps its port of -1.
    auto unresolved = TVKNetServiceInfo::serviceInfoWithNetService(NetService::make({"U", "_ipp._tcp.", "local."}, nullptr));
    const auto snapshotArchive = KeyedArchiver::archivedData(CodingObject(unresolved));
    ASSERT_TRUE(snapshotArchive.ok());
    auto snapshot = KeyedUnarchiver::unarchivedObjectOfClass<TVKNetServiceInfo>(snapshotArchive.value(),
                                                                                TVKNetServiceInfo::codingClassNames());
    ASSERT_TRUE(snapshot.ok());
    // The port must keep its sign on the way through the archive, because -1 is how an unresolved
    // service differs from one with a port.
    EXPECT_EQ(snapshot.value()->port(), -1);
    EXPECT_EQ(snapshot.value()->identifier(), "U._ipp._tcp.local.");

    // Classes the caller did not allow are refused.
    auto refused = KeyedUnarchiver::unarchivedObject(archive.value(), {TVKLPDPrintService::ClassName});
    // The same archive decoded above is used, so the refusal can come from nothing but the shorter
    // list. The error may be read only after the result is known to have failed.
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, KeyedArchiveError::ClassNotAllowed);
}
