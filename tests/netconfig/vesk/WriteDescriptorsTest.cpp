// The write descriptors over finished dependencies made of the simulated device's documents:
// each descriptor's name, dependencies, timing, path, body or error, and that nothing is sent
// when the value is in place already.
#include "DeviceDocuments.h"

#include "devicekit/vesk/VKVeskError.h"
#include "devicekit/vesk/VKVeskSingleOperationDescriptor.h"
#include "netconfig/vesk/TVKDisableAutoWirelessOperationDescriptor.h"
#include "netconfig/vesk/TVKEnableBonjourOperationDescriptor.h"
#include "netconfig/vesk/TVKEnableDirectPrintOperationDescriptor.h"
#include "netconfig/vesk/TVKNetAppsSecureConfiguration.h"
#include "netconfig/vesk/TVKNetAppsSecureManifest.h"
#include "netconfig/vesk/TVKNetworkAssociationOperationDescriptor.h"
#include "netconfig/vesk/TVKRenamePrinterOperationDescriptor.h"
#include "netconfig/vesk/TVKTurnWiFiOnOperationDescriptor.h"
#include "netconfig/vesk/TVKVeskDescriptorSupport.h"
#include "netconfig/vesk/TVKVeskDiscoveryTree.h"
#include "netconfig/vesk/TVKVeskIOManagementManifest.h"
#include "netconfig/vesk/TVKVeskNetApsConfiguration.h"
#include "netconfig/vesk/TVKVeskWirelessAdapters.h"
#include "netconfig/vesk/TVKVeskWirelessProfile.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"
#include "netconfig/wifi/TVKWPAPassphraseFormatter.h"

using namespace pravon;
using namespace pravon::test;

namespace {

// A request that has finished with a result or an error.
class FinishedRequest : public VKVeskAccessOperation {
public:
    // With the default `error` the request counts as finished successfully. The name goes into a
    // descriptor of its own, so the finished request carries the same operation name that a
    // descriptor under test lists among its dependencies. The path "/" and the timing values are
    // fillers: nothing in these tests starts the request.
    FinishedRequest(const QString &name, VKObjectPtr result, std::optional<Error> error = std::nullopt)
        : VKVeskAccessOperation(std::make_shared<VKVeskSingleOperationDescriptor>(name, QStringLiteral("/"),
                                                                                  nullptr, false, 1s, 1, 0s),
                                nullptr, nullptr) {
        // The outcome is set directly instead of being produced by a run. A failed request has a
        // null result and an error together, which is how `running` builds it.
        setResult(result);
        setError(error);
    }
};

using Dependencies = QList<std::pair<QString, VKObjectPtr>>;

// The running operation of `descriptor` with the dependencies finished as given (a null result
// stands for a failed request with code 4).
std::shared_ptr<VKVeskAccessOperation> running(const IVKVeskOperationDescriptorRef &descriptor,
                                               const Dependencies &dependencies) {
    // Both further constructor arguments are null, so the operation has no base URL. The network
    // association test relies on this to get its path refused.
    auto operation = std::make_shared<VKVeskAccessOperation>(descriptor, nullptr, nullptr);
    for (const auto &[name, result] : dependencies) {
        std::optional<Error> error;
        // The failure carries the dependency's own name and status 500. A descriptor that passes a
        // dependency's error on can thus be told from one that puts its own error in place: the
        // first yields `UnexpectedStatus` with this name in the user info, the second a different
        // code.
        if (!result)
            error = VKVeskError::withStatus(VKVeskError::UnexpectedStatus, name, 500);
        // Dependencies are added in the order given. Names that a case leaves out are simply
        // absent from the operation, which is different from being present and failed.
        operation->addDependency(std::make_shared<FinishedRequest>(name, result, error));
    }
    return operation;
}

// Each pair in `changes` is a text to find in the device's document and the text to put in its
// place, so a case states just how its device differs from the standard one. For example `>on<`
// turned to `>off<` inside the power element gives an adapter that is switched off. The result
// comes back as the general `VKObjectPtr`, ready to serve as a dependency's result.
template <class T> VKObjectPtr doc(const char *path, const QList<std::pair<QString, QString>> &changes = {}) {
    return deviceDocument<T>(QString::fromLatin1(path), changes);
}

// An error from another domain gives -1, so a foreign error whose number happens to equal an
// expected `VKVeskError` code does not pass as that error.
int codeOf(const Error &error) {
    return error.domain == VKVeskError::domain() ? error.code : -1;
}

// A body has three layers: the call may fail, it may succeed with nothing to send, and what it
// sends may be one ticket or a list of them. The checks run from the outside in, because each one
// makes the next access valid. Whatever is not exactly one ticket becomes a plain text that equals
// no expected XML, so the comparison fails with a readable message instead of an exception.
QByteArray singleBody(const Result<std::optional<VKVeskBody>> &body) {
    if (!body || !body.value() || !std::holds_alternative<QByteArray>(*body.value()))
        return "no single body";
    return std::get<QByteArray>(*body.value());
}

// Timeout and pause are in seconds. Besides the timing this checks what the write descriptors
// passed here have in common: they expect no parsed result, and their answers must not be cached,
// since a write has to reach the device each time.
void expectTiming(const IVKVeskOperationDescriptor &d, double timeout, quint64 attempts, double pause) {
    EXPECT_DOUBLE_EQ(d.connectionTimeout().count(), timeout);
    EXPECT_EQ(d.maxRetriesCount(), attempts);
    EXPECT_DOUBLE_EQ(d.timeoutBetweenRetries().count(), pause);
    EXPECT_EQ(d.resultClass(), nullptr);
    EXPECT_FALSE(d.isCacheSupported());
}

} // namespace

// A path that comes from a device document may be relative or a full URL. It is accepted when it
// still leads to the scheme, host and port of the base URL; otherwise a write could go to a
// different machine.
TEST(WriteDescriptorsTest, PathMustStayOnTheDevice) {
    struct Case {
        const char *base;
        const char *path;
        bool accepted;
    };
    // The slash rows show the rule at its edge. "//printer.example/IoMgmt" loses one slash and
    // becomes "/printer.example/IoMgmt", a path on the device. "///printer.example/IoMgmt" loses
    // one and is still "//printer.example/IoMgmt", which a URL resolver reads as another host, so
    // it is refused. A user name in the URL is refused even when host and port match. Port 443
    // written out equals the default port of https, so that row is accepted. An empty path or an
    // empty base is refused.
    const Case cases[] = {
        {"http://127.0.0.1:8601/", "/IoMgmt/Adapters/wifi0/Profiles/Active", true},
        {"http://127.0.0.1:8601/", "IoMgmt/Active", true},
        {"http://127.0.0.1:8601/", "http://127.0.0.1:8601/IoMgmt/Active", true},
        {"http://127.0.0.1:8601/", "//printer.example/IoMgmt", true}, // one "/" is dropped: a path
        {"http://127.0.0.1:8601/", "http://printer.example/IoMgmt/Active", false},
        {"http://127.0.0.1:8601/", "https://127.0.0.1:8601/IoMgmt/Active", false},
        {"http://127.0.0.1:8601/", "http://127.0.0.1:8602/IoMgmt/Active", false},
        {"http://127.0.0.1:8601/", "http://user@127.0.0.1:8601/IoMgmt/Active", false},
        {"http://127.0.0.1:8601/", "///printer.example/IoMgmt", false},
        {"http://127.0.0.1:8601/", "", false},
        {"https://[::1]/vesk/", "/IoMgmt/Active", true},
        {"https://[::1]/vesk/", "https://[::1]:443/IoMgmt/Active", true},
        {"file:///tmp/device/", "/IoMgmt/Active", true},
        {"", "/IoMgmt/Active", false},
    };
    // Base and path are both printed on failure, since neither alone identifies a row.
    for (const Case &c : cases)
        EXPECT_EQ(TVKVeskDescriptorSupport::isPathOnBaseURL(QUrl(QString::fromLatin1(c.base)),
                                                            QString::fromLatin1(c.path)),
                  c.accepted)
            << c.base << " + " << c.path;
}

TEST(WriteDescriptorsTest, TurnWiFiOn) {
    // The schema host and the extra namespace are parameters, so the expected ticket below can be
    // written with sample values: the host appears in the schema URLs and "urn:sample" is bound to
    // the prefix `n1`.
    const auto ns =
        TVKVeskNamespaces::withSchemaHost(QStringLiteral("schemas.example"), QStringLiteral("urn:sample"));
    auto descriptor = std::make_shared<TVKTurnWiFiOnOperationDescriptor>(ns);
    EXPECT_EQ(descriptor->operationName(), QStringLiteral("TurnWiFiOn"));
    EXPECT_EQ(descriptor->operationDependencies(), QStringList{"WirelessAdapters"});
    expectTiming(*descriptor, 60, 3, 5);
    // The body needs no operation and does not depend on the adapter's state, so it can be checked
    // on its own. The comparison is byte for byte, including tabs, line breaks, the order of the
    // namespace declarations and the missing line break at the end.
    EXPECT_EQ(
        descriptor->body(),
        QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<io:Adapter "
            "xsi:schemaLocation=\"http://schemas.example/schemas/imaging/con/vesk/iomgmt/2008/11/30 "
            "../../schemas/IoMgmt.xsd\" xmlns:n1=\"urn:sample\" "
            "xmlns:dd=\"http://schemas.example/schemas/imaging/con/dictionaries/1.0/\" "
            "xmlns:io=\"http://schemas.example/schemas/imaging/con/vesk/iomgmt/2008/11/30\" "
            "xmlns:map=\"http://schemas.example/schemas/imaging/con/vesk/resourcemap/2009/01/27\" "
            "xmlns:wifi=\"http://schemas.example/schemas/imaging/con/wifi/2009/06/26\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            "\t<io:HardwareConfig>\n\t\t<dd:Power>on</dd:Power>\n\t</io:HardwareConfig>\n</io:Adapter>"));

    // `path` has three meanings: a null pointer expects an error, an empty string expects success
    // with nothing to send, and other text is the address to write to.
    struct Case {
        const char *name;
        QList<std::pair<QString, QString>> changes;
        bool failed;      // the adapters request failed
        const char *path; // null: an error of `code`
        int code;
    };
    // The power value is compared without regard to case, so "ON" also counts as on. A missing
    // power element counts as not on and leads to a write. The resource link matters once a write
    // is needed: off without a link is an error, as there is no address to write to. The row
    // without a Wi-Fi adapter changes both the adapter's type and its name, so that neither can
    // identify it.
    const Case cases[] = {
        {"power on: nothing to send", {}, false, "", 0},
        {"power ON", {{"<io:Power>on</io:Power>", "<io:Power>ON</io:Power>"}}, false, "", 0},
        {"power off",
         {{"<io:Power>on</io:Power>", "<io:Power>off</io:Power>"}},
         false,
         "/IoMgmt/Adapters/wifi0",
         0},
        {"no power element", {{"<io:Power>on</io:Power>", ""}}, false, "/IoMgmt/Adapters/wifi0", 0},
        {"off without a resource link",
         {{"<io:Power>on</io:Power>", ""}, {"<dd:ResourceURI>/IoMgmt/Adapters/wifi0</dd:ResourceURI>", ""}},
         false,
         nullptr,
         VKVeskError::UnreadableResult},
        {"no Wi-Fi adapter",
         {{">WifiAdapter<", ">Other<"}, {">wifi0<", ">wlan9<"}},
         false,
         nullptr,
         VKVeskError::UnreadableResult},
        {"adapters unreadable", {}, true, nullptr, VKVeskError::UnreadableResult},
    };
    for (const Case &c : cases) {
        // A null result makes `running` finish the request with an error, which is how the
        // `failed` rows are played.
        auto operation =
            running(descriptor,
                    {{"WirelessAdapters",
                      c.failed ? nullptr : doc<TVKVeskWirelessAdapters>("/IoMgmt/Adapters.xml", c.changes)}});
        // The decision whether to write is made here, in the path, because this descriptor's body
        // is fixed. When the adapters request fails, its `UnexpectedStatus` is not passed on; the
        // descriptor answers with `UnreadableResult`.
        const auto path = descriptor->URLPathForOperation(*operation);
        if (c.path) {
            // The assertion has to come before `value()`, which is meaningful only for a success.
            // It also ends the whole test, so the rows after a failing one are not run.
            ASSERT_TRUE(path) << c.name;
            EXPECT_EQ(path.value(), QString::fromLatin1(c.path)) << c.name;
        } else {
            ASSERT_FALSE(path) << c.name;
            EXPECT_EQ(codeOf(path.error()), c.code) << c.name;
        }
    }
}

// Three descriptors that switch one state each go through the same table. Here the path says where
// the state lives and the body says whether a change is needed, so a state that is already right
// still has a path but gets no body.
TEST(WriteDescriptorsTest, StateWrites) {
    // These are the device's unchanged documents, shared by many rows. In them Bonjour is
    // disabled, while direct printing and automatic wireless are enabled. That is why `netConfig`
    // serves both the row that switches Bonjour on and the row where direct printing is on
    // already.
    const auto tree = doc<TVKVeskDiscoveryTree>("/DevMgmt/DiscoveryTree.xml");
    const auto netCaps = doc<TVKVeskNetApsCapabilities>("/DevMgmt/NetAppsCap.xml");
    const auto netConfig = doc<TVKVeskNetApsConfiguration>("/DevMgmt/NetAppsDyn.xml");
    const auto secureManifest = doc<TVKNetAppsSecureManifest>("/DevMgmt/NetAppsSecureManifest.xml");
    const auto secureCaps = doc<TVKNetAppsSecureCapabilities>("/DevMgmt/NetAppsSecure/Capabilities.xml");
    const auto secureConfig = doc<TVKNetAppsSecureConfiguration>("/DevMgmt/NetAppsSecure/Configuration.xml");
    // The expected ticket names just the state to change, not the full configuration. `canonical`
    // is applied to the expected text alone, so the descriptor has to deliver its ticket in that
    // form already.
    const QByteArray netAppsTicket =
        canonical("<nadyn:NetAppsDyn xmlns:nadyn=\"http://schemas.qz.example/nadyn/2009/06/24\" "
                  "xmlns:dd=\"http://schemas.qz.example/dd/2007/09/"
                  "21\"><nadyn:DNSSDConfig><dd:MDNSSupport>enabled</dd:MDNSSupport>"
                  "</nadyn:DNSSDConfig></nadyn:NetAppsDyn>");
    const QByteArray directTicket =
        canonical("<nadyn:NetAppsDyn xmlns:nadyn=\"http://schemas.qz.example/nadyn/2009/06/24\" "
                  "xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\"><nadyn:DirectPrint>enabled</"
                  "nadyn:DirectPrint></nadyn:NetAppsDyn>");
    // The standard document has direct printing enabled, so it must be switched off here before
    // there is something to write.
    const auto directOff = doc<TVKVeskNetApsConfiguration>(
        "/DevMgmt/NetAppsDyn.xml", {{">enabled</nadyn:DirectPrint>", ">disabled</nadyn:DirectPrint>"}});
    const auto bonjourOn = doc<TVKVeskNetApsConfiguration>(
        "/DevMgmt/NetAppsDyn.xml", {{">disabled</dd:MDNSSupport>", ">enabled</dd:MDNSSupport>"}});
    // One document serves two refusals. The Bonjour attribute differs from the accepted
    // "readWrite" in the case of one letter, which shows that this comparison is exact. The direct
    // printing attribute is plainly read-only.
    const auto exactOnly = doc<TVKVeskNetApsCapabilities>(
        "/DevMgmt/NetAppsCap.xml",
        {{"<nacap:MDNSSupport access=\"readWrite\">", "<nacap:MDNSSupport access=\"ReadWrite\">"},
         {"<nacap:DirectPrintSupport access=\"readWrite\">",
          "<nacap:DirectPrintSupport access=\"readOnly\">"}});
    const auto secureOff = doc<TVKNetAppsSecureConfiguration>(
        "/DevMgmt/NetAppsSecure/Configuration.xml", {{"<nasdyn:State>enabled", "<nasdyn:State>disabled"}});
    // The secure capabilities spell the writable state "ReadWrite", unlike the "readWrite" of the
    // other capabilities document. The text to replace has to match that spelling.
    const auto secureReadOnly = doc<TVKNetAppsSecureCapabilities>("/DevMgmt/NetAppsSecure/Capabilities.xml",
                                                                  {{"ReadWrite", "readOnly"}});

    // One instance of each descriptor is used for all its rows. Its answers must therefore depend
    // on the operation passed in and not on an earlier row.
    const auto bonjour = std::make_shared<TVKEnableBonjourOperationDescriptor>();
    const auto direct = std::make_shared<TVKEnableDirectPrintOperationDescriptor>();
    const auto autoWireless = std::make_shared<TVKDisableAutoWirelessOperationDescriptor>();
    // `code` and `body` are read together. A code other than 0 expects an error, code 0 with an
    // empty body expects success without a ticket, and code 0 with a body expects exactly that
    // ticket. A null `path` expects the path itself to fail with `code`.
    struct Case {
        const char *name;
        std::shared_ptr<IVKPutDataVeskOperationDescriptor> descriptor;
        Dependencies dependencies;
        const char *path;
        QByteArray body; // empty: nothing to send (when `code` is 0)
        int code;
    };
    // Being allowed to write is checked before a ticket is made: a read-only state or failed
    // capabilities give `BadRequest` although the configuration shows that a change is needed. The
    // path does not depend on the capabilities, so it still succeeds in those rows. In the last
    // row the manifest has failed, and with it the source of the path.
    const Case cases[] = {
        {"Bonjour off is switched on",
         bonjour,
         {{"DiscoveryTree", tree}, {"NetApsCapabilities", netCaps}, {"NetApsConfiguration", netConfig}},
         "/DevMgmt/NetAppsDyn.xml",
         netAppsTicket,
         0},
        {"Bonjour on already",
         bonjour,
         {{"DiscoveryTree", tree}, {"NetApsCapabilities", netCaps}, {"NetApsConfiguration", bonjourOn}},
         "/DevMgmt/NetAppsDyn.xml",
         {},
         0},
        {"Bonjour state not exactly readWrite",
         bonjour,
         {{"DiscoveryTree", tree}, {"NetApsCapabilities", exactOnly}, {"NetApsConfiguration", netConfig}},
         "/DevMgmt/NetAppsDyn.xml",
         {},
         VKVeskError::BadRequest},
        {"Bonjour capabilities failed",
         bonjour,
         {{"DiscoveryTree", tree}, {"NetApsCapabilities", nullptr}, {"NetApsConfiguration", netConfig}},
         "/DevMgmt/NetAppsDyn.xml",
         {},
         VKVeskError::BadRequest},
        {"direct printing on already",
         direct,
         {{"DiscoveryTree", tree}, {"NetApsCapabilities", netCaps}, {"NetApsConfiguration", netConfig}},
         "/DevMgmt/NetAppsDyn.xml",
         {},
         0},
        {"direct printing off is switched on",
         direct,
         {{"DiscoveryTree", tree}, {"NetApsCapabilities", netCaps}, {"NetApsConfiguration", directOff}},
         "/DevMgmt/NetAppsDyn.xml",
         directTicket,
         0},
        {"direct printing read-only",
         direct,
         {{"DiscoveryTree", tree}, {"NetApsCapabilities", exactOnly}, {"NetApsConfiguration", directOff}},
         "/DevMgmt/NetAppsDyn.xml",
         {},
         VKVeskError::BadRequest},
        {"automatic wireless on is switched off",
         autoWireless,
         {{"NetAppsSecureManifest", secureManifest},
          {"NetAppsSecureCapabilities", secureCaps},
          {"AppsSecureConfiguration", secureConfig}},
         "/DevMgmt/NetAppsSecure/Configuration.xml",
         canonical(
             "<nasdyn:NetAppsSecureDyn xmlns:nasdyn=\"http://schemas.qz.example/nasdyn/2009/06/24\" "
             "xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\"><nasdyn:AutoWirelessConfig>"
             "<nasdyn:State>disabled</nasdyn:State></nasdyn:AutoWirelessConfig></nasdyn:NetAppsSecureDyn>"),
         0},
        {"automatic wireless off already",
         autoWireless,
         {{"NetAppsSecureManifest", secureManifest},
          {"NetAppsSecureCapabilities", secureCaps},
          {"AppsSecureConfiguration", secureOff}},
         "/DevMgmt/NetAppsSecure/Configuration.xml",
         {},
         0},
        {"automatic wireless states read-only",
         autoWireless,
         {{"NetAppsSecureManifest", secureManifest},
          {"NetAppsSecureCapabilities", secureReadOnly},
          {"AppsSecureConfiguration", secureConfig}},
         "/DevMgmt/NetAppsSecure/Configuration.xml",
         {},
         VKVeskError::BadRequest},
        {"no secure manifest",
         autoWireless,
         {{"NetAppsSecureManifest", nullptr},
          {"NetAppsSecureCapabilities", secureCaps},
          {"AppsSecureConfiguration", secureConfig}},
         nullptr,
         {},
         VKVeskError::BadRequest},
    };
    for (const Case &c : cases) {
        auto operation = running(c.descriptor, c.dependencies);
        const auto path = c.descriptor->URLPathForOperation(*operation);
        // Without a path there is no address to send to, so the row ends here and the body is not
        // asked for.
        if (!c.path) {
            ASSERT_FALSE(path) << c.name;
            EXPECT_EQ(codeOf(path.error()), c.code) << c.name;
            continue;
        }
        ASSERT_TRUE(path) << c.name;
        EXPECT_EQ(path.value(), QString::fromLatin1(c.path)) << c.name;
        const auto body = c.descriptor->dataToPutForOperation(*operation);
        // The row with failed capabilities also arrives here. Its missing underlying error shows
        // that the descriptor makes a refusal of its own and does not wrap the error of the
        // dependency.
        if (c.code) {
            ASSERT_FALSE(body) << c.name;
            EXPECT_EQ(codeOf(body.error()), c.code) << c.name;
            EXPECT_FALSE(body.error().underlyingError()) << c.name;
        } else if (c.body.isEmpty()) {
            // Nothing to send is a success that holds an empty optional. Checking the success
            // first keeps it apart from a failure, which must not be taken for a value that is in
            // place already.
            ASSERT_TRUE(body) << c.name;
            EXPECT_FALSE(body.value()) << c.name;
        } else {
            EXPECT_EQ(singleBody(body), c.body) << c.name;
        }
    }
    EXPECT_EQ(bonjour->operationName(), QStringLiteral("EnableDirectBonjour"));
    EXPECT_EQ(direct->operationName(), QStringLiteral("EnableDirectPrinting"));
    EXPECT_EQ(autoWireless->operationName(), QStringLiteral("DisableAutoWireless"));
    // The names must match those of the requests exactly, since the results are handed over under
    // these names. The last secure name is "AppsSecureConfiguration", without the "Net" that its
    // two neighbours have.
    EXPECT_EQ(bonjour->operationDependencies(),
              (QStringList{"DiscoveryTree", "NetApsCapabilities", "NetApsConfiguration"}));
    EXPECT_EQ(autoWireless->operationDependencies(),
              (QStringList{"NetAppsSecureManifest", "NetAppsSecureCapabilities", "AppsSecureConfiguration"}));
    // The two pointers have different types, and a braced list in a range loop needs a single one,
    // hence the casts to the common interface.
    for (const IVKVeskOperationDescriptor *d :
         {static_cast<IVKVeskOperationDescriptor *>(bonjour.get()),
          static_cast<IVKVeskOperationDescriptor *>(autoWireless.get())})
        expectTiming(*d, 20, 1, 0);
}

TEST(WriteDescriptorsTest, Rename) {
    const auto tree = doc<TVKVeskDiscoveryTree>("/DevMgmt/DiscoveryTree.xml");
    // `doc` returns the general object type, but the name info needs the capabilities as their own
    // type, so the pointer is cast back.
    const auto caps = std::dynamic_pointer_cast<TVKVeskNetApsCapabilities>(
        doc<TVKVeskNetApsCapabilities>("/DevMgmt/NetAppsCap.xml"));
    const auto config = doc<TVKVeskNetApsConfiguration>("/DevMgmt/NetAppsDyn.xml");
    // The info is built from a raw pointer. `caps` stays in scope until the end of the test, so
    // the object outlives each use of the info.
    const auto info = std::make_shared<TVKVeskBonjourNameInfo>(caps.get());
    auto rename =
        std::make_shared<TVKRenamePrinterOperationDescriptor>(QStringLiteral("Office Printer"), info);
    // The new name is part of the operation name, so renames to different names are different
    // operations.
    EXPECT_EQ(rename->operationName(), QStringLiteral("Office Printer-Rename"));
    EXPECT_EQ(rename->operationDependencies(),
              (QStringList{"DiscoveryTree", "NetApsCapabilities", "NetApsConfiguration"}));
    expectTiming(*rename, 20, 1, 0);
    const Dependencies dependencies{
        {"DiscoveryTree", tree}, {"NetApsCapabilities", caps}, {"NetApsConfiguration", config}};
    auto operation = running(rename, dependencies);
    // `valueOr` turns a failure into an empty string, so an unexpected error shows up as a failed
    // comparison.
    EXPECT_EQ(rename->URLPathForOperation(*operation).valueOr(QString()),
              QStringLiteral("/DevMgmt/NetAppsDyn.xml"));
    // The ticket contains the service name and no other setting of the configuration.
    EXPECT_EQ(
        singleBody(rename->dataToPutForOperation(*operation)),
        canonical(
            "<nadyn:NetAppsDyn xmlns:nadyn=\"http://schemas.qz.example/nadyn/2009/06/24\" "
            "xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\"><nadyn:DNSSDConfig>"
            "<nadyn:ServiceName>Office Printer</nadyn:ServiceName></nadyn:DNSSDConfig></nadyn:NetAppsDyn>"));

    // An empty name, and an info whose change is unsupported, fail with code 2 before any PUT.
    auto empty = std::make_shared<TVKRenamePrinterOperationDescriptor>(QString(), info);
    // The temporary operation lives until the end of the full statement, which is long enough for
    // the error to be read from the answer. The dependencies are the ones that worked above, so
    // the empty name is what causes the refusal.
    EXPECT_EQ(codeOf(empty->dataToPutForOperation(*running(empty, dependencies)).error()),
              VKVeskError::BadRequest);
    // An info made without capabilities cannot support a change of the name.
    auto unsupported = std::make_shared<TVKRenamePrinterOperationDescriptor>(
        QStringLiteral("Office"), std::make_shared<TVKVeskBonjourNameInfo>(nullptr));
    // The dependencies follow from the info: when it supports no change, the capabilities and the
    // configuration are not requested at all.
    EXPECT_EQ(unsupported->operationDependencies(), QStringList{"DiscoveryTree"});
    auto unsupportedOperation = running(unsupported, {{"DiscoveryTree", tree}});
    // Path and body refuse independently of each other, so the write is stopped whichever of them
    // is asked first.
    EXPECT_EQ(codeOf(unsupported->URLPathForOperation(*unsupportedOperation).error()),
              VKVeskError::BadRequest);
    EXPECT_EQ(codeOf(unsupported->dataToPutForOperation(*unsupportedOperation).error()),
              VKVeskError::BadRequest);
}

TEST(WriteDescriptorsTest, NetworkAssociation) {
    using namespace TVKWirelessAuthenticationInfo;
    // The network's first argument is also the first part of the operation name checked below,
    // used there exactly as it is given here.
    const auto network = std::make_shared<TVKVeskWirelessNetwork>(QStringLiteral("486F6D65"), QString(), 0.5,
                                                                  QStringLiteral("WPA2"),
                                                                  QStringLiteral("infrastructure"), true);
    auto association = std::make_shared<TVKNetworkAssociationOperationDescriptor>(
        network, com_qz_tarvik_authenticationInfoWithWPAPassPhrase(QStringLiteral("secret12")));
    EXPECT_EQ(association->operationName(), QStringLiteral("486F6D65-NetworkAssociation"));
    // `TurnWiFiOn` is listed as a dependency, so the association waits until the write that
    // switches the adapter on is finished.
    EXPECT_EQ(association->operationDependencies(),
              (QStringList{"IoManagementManifest", "ActiveWirelessProfile", "IoManagementCapabilities",
                           "TurnWiFiOn"}));
    // There is one attempt with a long timeout of 120 seconds, against three attempts of 60
    // seconds for switching Wi-Fi on.
    expectTiming(*association, 120, 1, 0);

    const auto manifest = doc<TVKVeskIOManagementManifest>("/IoMgmt/IoMgmt.xml");
    const auto profile = doc<TVKVeskWirelessProfile>("/IoMgmt/Adapters/wifi0/Profiles/Active.xml");
    const auto caps = doc<TVKVeskIOManagementCapabilities>("/IoMgmt/IoMgmtCap.xml");
    // `TurnWiFiOn` is left out on purpose: the tickets are made from these three documents, and
    // the body must succeed without a result from it.
    const Dependencies all{{"IoManagementManifest", manifest},
                           {"ActiveWirelessProfile", profile},
                           {"IoManagementCapabilities", caps}};
    auto operation = running(association, all);
    const auto body = association->dataToPutForOperation(*operation);
    // Both layers are checked before the value is opened: the call succeeded, and there is
    // something to send.
    ASSERT_TRUE(body && body.value());
    // `get_if` gives null when the body is a single ticket, so a wrong kind of body ends in a
    // clear assertion and not in an exception.
    const auto *bodies = std::get_if<QList<QByteArray>>(&*body.value());
    ASSERT_TRUE(bodies);
    // One WPA2 network leads to two tickets that differ in the authentication mode. Their order is
    // part of the result, so the bodies are checked by position.
    ASSERT_EQ(bodies->size(), 2); // (WPA2, WPA_PSK), then (WPA2, WPA2)
    EXPECT_TRUE(bodies->at(0).contains("<wifi:AuthenticationMode>WPA_PSK</wifi:AuthenticationMode>"));
    EXPECT_TRUE(bodies->at(1).contains("<wifi:AuthenticationMode>WPA2</wifi:AuthenticationMode>"));
    // An operation that has no base URL yet has no device to write to.
    const auto unresolved = association->URLPathForOperation(*operation);
    // The dependencies are complete here and the body was made from them, so what is missing is
    // the base URL that `running` does not supply.
    ASSERT_FALSE(unresolved);
    EXPECT_EQ(codeOf(unresolved.error()), VKVeskError::BadRequest);

    // A manifest without the active profile: code 2.
    auto noProfile = running(
        association, {{"IoManagementManifest",
                       doc<TVKVeskIOManagementManifest>("/IoMgmt/IoMgmt.xml", {{">Profiles<", ">Other<"}})}});
    EXPECT_EQ(codeOf(association->URLPathForOperation(*noProfile).error()), VKVeskError::BadRequest);

    // The profile's failure passes its own error; an enterprise network makes no ticket.
    auto failed = running(association, {{"IoManagementManifest", manifest},
                                        {"ActiveWirelessProfile", nullptr},
                                        {"IoManagementCapabilities", caps}});
    // Unlike the state writes above, which answer a failed dependency with `BadRequest`, this
    // descriptor hands on the profile's own error. The code is the `UnexpectedStatus` set in
    // `running`, and the user info names the request that failed.
    const auto failedBody = association->dataToPutForOperation(*failed);
    ASSERT_FALSE(failedBody);
    EXPECT_EQ(codeOf(failedBody.error()), VKVeskError::UnexpectedStatus);
    EXPECT_EQ(failedBody.error().userInfo.value(VKVeskError::requestNameErrorInfoKey()).toString(),
              QStringLiteral("ActiveWirelessProfile"));
    // The enterprise network gets an empty authentication info. The dependencies are the same
    // `all` that gave two tickets above, so the refusal comes from the network and its
    // authentication info, not from the documents.
    auto enterprise = std::make_shared<TVKNetworkAssociationOperationDescriptor>(
        std::make_shared<TVKVeskWirelessNetwork>(QStringLiteral("486F6D65"), QString(), 0.5,
                                                 QStringLiteral("WPA2_Enterprise"),
                                                 QStringLiteral("infrastructure"), true),
        QVariantMap());
    EXPECT_EQ(codeOf(enterprise->dataToPutForOperation(*running(enterprise, all)).error()),
              VKVeskError::BadRequest);

    // A raw 64-digit key is refused with a message instead of being sent as a pass phrase.
    auto rawKey = std::make_shared<TVKNetworkAssociationOperationDescriptor>(
        network, com_qz_tarvik_authenticationInfoWithWPAPassPhrase(QString(64, QLatin1Char('a'))));
    // 64 letters "a" are also 64 hexadecimal digits, which is the form of a raw key. The refusal
    // comes from the body, so no ticket with the key in it is made.
    const auto refused = rawKey->dataToPutForOperation(*running(rawKey, all));
    ASSERT_FALSE(refused);
    EXPECT_EQ(codeOf(refused.error()), VKVeskError::BadRequest);
    // The message is checked as well as the code, because `BadRequest` alone would not tell the
    // user what is wrong with the text.
    EXPECT_TRUE(refused.error().localizedDescription().contains(QStringLiteral("64 hexadecimal digits")));
    // The pass-phrase field refuses the same text up front, with the same message.
    const TVKWPAPassphraseFormatter field;
    EXPECT_FALSE(field.isPartialStringValid(QString(64, QLatin1Char('a'))));
    // Comparing the two messages with each other, and not with a fixed text, keeps the field and
    // the write in step when the wording changes.
    EXPECT_EQ(TVKWPAPassphraseFormatter::errorDescriptionForString(QString(64, QLatin1Char('a'))).value_or(QString()),
              refused.error().localizedDescription());
}
