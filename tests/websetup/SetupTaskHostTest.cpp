// The setup-task host: the three states of an attribute, the asynchronous requests and their
// codes 9 and 10, the host-attribute table, usage events, and the web-setup client secret that
// reaches the plug-ins and nothing else.
#include "tests/support/RecordingProgramLogger.h"
#include "tests/websetup/RecordingUsageTracker.h"
#include "platform/foundation/UserDefaults.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace pravon {
namespace {

const QString Secret = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString ClientId = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString Printer = QStringLiteral("ipp://printer.local/ipp/print");
const QString Other = QStringLiteral("ipp://other.local/ipp/print");

struct Host {
    test::RecordingUsageTracker usage;
    QStringList networkEvents;
    TVKSetupTaskHost host{TVKSetupTaskHost::Setup{
        {ClientId, Secret},
        [this]() -> ITVKUsageTracker * { return &usage; },
        [this](const QString &event) { networkEvents << event; },
        {},
        QStringLiteral("com.qz.pravon"),
        QStringLiteral("2.1")}};
};

using Codes = std::map<QString, int>;
Codes codes(const IKytoTaskHost::AttributeResults &results) {
    Codes out;
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        EXPECT_EQ(it.value().domain, "com.qz.kyto");
        out[it.key()] = it.value().code;
    }
    return out;
}

// Value, not available (set as nothing) and not known yet (never set) for host and device
// attributes: the getters answer nothing for both of the last two, and only a stored "not
// available" is told apart.
TEST(SetupTaskHost, AttributesHaveThreeStates) {
    struct Row {
        const char *name;
        std::optional<QVariant> set; // none: never set
        QVariant expected;
        bool notAvailable;
    };
    const std::vector<Row> rows = {
        {"value", QVariant(QStringLiteral("12345")), QVariant(QStringLiteral("12345")), false},
        {"not available", QVariant(), QVariant(), true},
        {"not known yet", std::nullopt, QVariant(), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Host h;
        if (row.set) {
            h.host.setAttribute(*row.set, QStringLiteral("KytoHostPostalCode"));
            h.host.setDeviceAttribute(*row.set, QStringLiteral("postalCode"), Printer);
        }
        EXPECT_EQ(h.host.attributeForName(QStringLiteral("KytoHostPostalCode")), row.expected);
        EXPECT_EQ(h.host.isAttributeNotAvailable(QStringLiteral("KytoHostPostalCode")), row.notAvailable);
        EXPECT_EQ(h.host.deviceAttributeForName(QStringLiteral("postalCode"), Printer), row.expected);
        EXPECT_EQ(h.host.isDeviceAttributeNotAvailable(QStringLiteral("postalCode"), Printer), row.notAvailable);
        // Device attributes belong to their URI; no URI finds nothing and stores nothing.
        EXPECT_FALSE(h.host.deviceAttributeForName(QStringLiteral("postalCode"), Other).isValid());
        EXPECT_FALSE(h.host.deviceAttributeForName(QStringLiteral("postalCode"), QString()).isValid());
        h.host.setDeviceAttribute(QStringLiteral("x"), QStringLiteral("postalCode"), QString());
        EXPECT_FALSE(h.host.deviceAttributeForName(QStringLiteral("postalCode"), QString()).isValid());
        h.host.removeDeviceAttribute(QStringLiteral("postalCode"), Printer);
        EXPECT_FALSE(h.host.isDeviceAttributeNotAvailable(QStringLiteral("postalCode"), Printer));
    }
}

// Asynchronous requests: which names are answered at once (code 10 for a name that cannot be
// loaded, code 9 for one not available, nothing for one with a value) and which keep the
// request pending until they are set.
TEST(SetupTaskHost, AsynchronousRequestsReportCodesNineAndTen) {
    struct Row {
        const char *name;
        bool device;
        QStringList names;
        std::map<QString, std::optional<QVariant>> before; // set before the request
        bool pending;
        Codes immediate;
    };
    const QVariant none;
    const std::vector<Row> rows = {
        {"host, unsupported name", false, {"NimboClientSecret"}, {}, false, {{"NimboClientSecret", 10}}},
        {"host, value known", false, {"KytoHostPostalCode"}, {{"KytoHostPostalCode", QVariant("1010")}}, false, {}},
        {"host, not available", false, {"KytoHostPostalCode"}, {{"KytoHostPostalCode", none}}, false,
         {{"KytoHostPostalCode", 9}}},
        {"host, not known yet", false, {"KytoHostPostalCode"}, {}, true, {}},
        {"device, all four known or refused", true,
         {"devicePurpose", "postalCode", "numberOfEmployeesMin", "numberOfEmployeesMax", "KytoOOBEStatus"},
         {{"devicePurpose", QVariant("home")}, {"postalCode", none}, {"numberOfEmployeesMin", QVariant(1)},
          {"numberOfEmployeesMax", QVariant(9)}},
         false, {{"postalCode", 9}, {"KytoOOBEStatus", 10}}},
        {"device, host attribute name is refused", true, {"KytoHostPostalCode"}, {}, false,
         {{"KytoHostPostalCode", 10}}},
        {"device, one pending beside one refused", true, {"postalCode", "KytoOOBEStatus"}, {}, true,
         {{"KytoOOBEStatus", 10}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Host h;
        for (const auto &[n, v] : row.before) {
            if (row.device)
                h.host.setDeviceAttribute(v.value_or(QVariant()), n, Printer);
            else
                h.host.setAttribute(v.value_or(QVariant()), n);
        }
        int calls = 0;
        IKytoTaskHost::AttributeResults got;
        auto done = [&](const IKytoTaskHost::AttributeResults &r) {
            ++calls;
            got = r;
        };
        const QString id = row.device ? h.host.startLoadingDeviceAttributes(row.names, Printer, done)
                                      : h.host.startLoadingAttributes(row.names, done);
        EXPECT_EQ(id.isEmpty(), !row.pending);
        EXPECT_EQ(calls, row.pending ? 0 : 1);
        EXPECT_EQ(h.host.pendingRequestCount(), row.pending ? 1u : 0u);
        if (!row.pending) {
            EXPECT_EQ(codes(got), row.immediate);
        }
    }
}

// A device request waits for its URI's value: another URI leaves it pending; setting "not
// available" completes it with code 9 beside the earlier code 10, inside the set call. A host
// request never takes a device attribute.
TEST(SetupTaskHost, DeviceRequestCompletesOnItsOwnURI) {
    Host h;
    std::vector<Codes> reports;
    const QString id = h.host.startLoadingDeviceAttributes(
        {QStringLiteral("postalCode"), QStringLiteral("colour")}, Printer,
        [&](const IKytoTaskHost::AttributeResults &r) { reports.push_back(codes(r)); });
    ASSERT_FALSE(id.isEmpty());
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_EQ(id, id.toUpper());
    h.host.setDeviceAttribute(QStringLiteral("1010"), QStringLiteral("postalCode"), Other);
    EXPECT_TRUE(reports.empty());
    bool hostDone = false;
    h.host.startLoadingAttributes({QStringLiteral("KytoHostPostalCode")}, [&](const auto &) { hostDone = true; });
    h.host.setDeviceAttribute(QStringLiteral("1010"), QStringLiteral("KytoHostPostalCode"), Printer);
    EXPECT_FALSE(hostDone);
    EXPECT_EQ(h.host.pendingRequestCount(), 2u);
    h.host.setDeviceAttribute(QVariant(), QStringLiteral("postalCode"), Printer);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (Codes{{"postalCode", 9}, {"colour", 10}}));
    EXPECT_EQ(h.host.pendingRequestCount(), 1u);
}

// Two requests for one name complete on one set, newest first; a cancelled one never reports,
// and unknown or empty identifiers change nothing.
TEST(SetupTaskHost, PendingRequestsCompleteNewestFirstAndCancelledOnesNever) {
    Host h;
    QStringList order;
    auto request = [&](const QString &tag) {
        return h.host.startLoadingAttributes({QStringLiteral("KytoHostPostalCode")},
                                             [&order, tag](const IKytoTaskHost::AttributeResults &r) {
                                                 EXPECT_TRUE(r.isEmpty());
                                                 order << tag;
                                             });
    };
    request(QStringLiteral("older"));
    const QString cancelled = request(QStringLiteral("cancelled"));
    request(QStringLiteral("newer"));
    h.host.cancelLoadingAttributes(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    h.host.cancelLoadingAttributes(QString());
    EXPECT_EQ(h.host.pendingRequestCount(), 3u);
    h.host.cancelLoadingDeviceAttributes(cancelled);
    EXPECT_EQ(h.host.pendingRequestCount(), 2u);
    h.host.setAttribute(QStringLiteral("1010"), QStringLiteral("KytoHostPostalCode"));
    EXPECT_EQ(order, (QStringList{"newer", "older"}));
    EXPECT_EQ(h.host.pendingRequestCount(), 0u);
}

// The host attributes are built on first read and keep the consents of that moment; removing
// one before the first read does nothing.
TEST(SetupTaskHost, HostAttributesAreTakenOnFirstRead) {
    Host h;
    h.usage.appData = true;
    h.usage.deviceData = false;
    h.host.setShouldGetPrintingProtocolsSupportInfo(true);
    h.host.removeAttribute(QStringLiteral("NimboClientVersion"));
    EXPECT_EQ(h.host.attributeForName(QStringLiteral("NimboClientVersion")).toString(), "2.1");
    h.usage.appData = false;
    h.usage.deviceData = true;
    const QVariantMap agreements = h.host.attributeForName(QStringLiteral("KytoAgreements")).toMap();
    EXPECT_EQ(agreements.value(QStringLiteral("appDataCollection")), QVariant(true));
    EXPECT_EQ(agreements.value(QStringLiteral("deviceDataCollection")), QVariant(false));
    EXPECT_EQ(h.host.attributeForName(QStringLiteral("KytoShouldGetPrintingProtocolsSupport")), QVariant(true));
    EXPECT_EQ(h.host.attributeForName(QStringLiteral("KytoNoninteractiveTasks")).toStringList(),
              (QStringList{"AddPrinter", "ProductImprovementStudy"}));
    EXPECT_EQ(h.host.attributeForName(QStringLiteral("NimboClientIdentifier")).toString(), ClientId);
    h.host.removeAttribute(QStringLiteral("NimboClientVersion"));
    EXPECT_FALSE(h.host.attributeForName(QStringLiteral("NimboClientVersion")).isValid());
}

// The plug-ins' usage events go out as "PrinterSetup" and are dispatched at once; a setup error
// also records the network settings.
TEST(SetupTaskHost, PlugInUsageEventsAreSentAndDispatched) {
    Host h;
    h.host.trackPrinterSetupAction(QStringLiteral("TaskDone"), QStringLiteral("Task:Wifi"));
    h.host.trackPrinterSetupAction(QStringLiteral("SetupError"), QStringLiteral("Code:5"));
    ASSERT_EQ(h.usage.events.size(), 2u);
    EXPECT_EQ(h.usage.events[0].category, "PrinterSetup");
    EXPECT_EQ(h.usage.events[0].action, "TaskDone");
    EXPECT_EQ(h.usage.events[0].label, "Task:Wifi");
    EXPECT_EQ(h.usage.events[1].action, "SetupError");
    EXPECT_EQ(h.usage.dispatches, 2);
    EXPECT_EQ(h.networkEvents, QStringList{"SetupError"});
}

// The client secret reaches the plug-ins through the attribute table, and nowhere else: the
// trace of a whole session with the host (requests naming it, values holding it, usage events
// carrying it, cancellations naming it, the host's dump) never shows it.
TEST(SetupTaskHost, ClientSecretNeverLeavesTheAttributeTable) {
    test::ScopedProgramLogger log;
    Host h;
    EXPECT_EQ(h.host.attributeForName(QStringLiteral("NimboClientSecret")).toString(), Secret);
    h.host.startLoadingAttributes({QStringLiteral("NimboClientSecret"), Secret}, [](const auto &) {});
    h.host.startLoadingDeviceAttributes({QStringLiteral("postalCode"), Secret}, Printer, [](const auto &) {});
    h.host.setDeviceAttribute(QStringLiteral("token=") + Secret, QStringLiteral("KytoOOBEStatus"), Printer);
    h.host.setDeviceAttribute(QStringLiteral("1010"), QStringLiteral("postalCode"), Printer);
    h.host.trackPrinterSetupAction(QStringLiteral("SetupError"), QStringLiteral("secret=") + Secret.toUpper());
    h.host.trackPrinterSetupAction(Secret, QStringLiteral("x"));
    h.host.cancelLoadingAttributes(QStringLiteral("request-") + Secret);
    h.host.cancelLoadingDeviceAttributes(Secret.toUpper());
    const QString dump = h.host.description();
    EXPECT_TRUE(dump.contains(QStringLiteral("NimboClientSecret = <secret>"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("NimboClientIdentifier = ") + ClientId));
    QStringList trace{dump};
    for (const auto &[level, line] : log->lines())
        trace << line;
    for (const auto &e : h.usage.events)
        trace << e.category << e.action << e.label;
    trace << h.networkEvents;
    ASSERT_GT(trace.size(), 8);
    for (const QString &line : trace)
        EXPECT_FALSE(line.contains(Secret, Qt::CaseInsensitive)) << line.toStdString();
}

// The service client comes from the user's settings; a malformed value is left out and the
// warning does not show it.
TEST(SetupTaskHost, ServiceClientIsReadFromTheSettings) {
    test::ScopedProgramLogger log;
    QTemporaryDir dir;
    UserDefaults settings(dir.filePath(QStringLiteral("s.ini")));
    settings.setValue(QStringLiteral("NimboClientIdentifier"), ClientId);
    settings.setValue(QStringLiteral("NimboClientSecret"), Secret.toUpper());
    const auto client = TVKSetupTaskHost::serviceClientFromSettings(settings);
    EXPECT_EQ(client.identifier, ClientId);
    EXPECT_TRUE(client.secret.isEmpty());
    EXPECT_EQ(log->count(4, QStringLiteral("NimboClientSecret")), 1);
    for (const auto &[level, line] : log->lines())
        EXPECT_FALSE(line.contains(Secret, Qt::CaseInsensitive));
}

} // namespace
} // namespace pravon
