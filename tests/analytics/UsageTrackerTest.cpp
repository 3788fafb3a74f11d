// The usage tracker over the real analytics kit and a local collector on loopback: what the
// user's consents let through, the label limit, the client identifier kept in the user's
// settings, the settings every hit carries, and the welcome screen's start event.
#include "analytics/kit/TLKClient.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/usage/TVKUsageTracker.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/model/TVKSmartSetupModel.h"
#include "tests/analytics/WithoutProxySettings.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>
#include <gtest/gtest.h>

#include <vector>

namespace pravon {
namespace {

using test::HTTPScriptedResponse;
using test::HTTPTestServer;

class UsageTracker : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        server.route("/collect", HTTPScriptedResponse::status_(200));
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        for (const auto &c : clients)
            c->close();
        qunsetenv("XDG_CACHE_HOME");
    }

    // A usage tracker on its own kit client, the test's settings file and the local collector.
    TVKUsageTracker::Setup setup(const QString &trackingId = QStringLiteral("UA-1-1")) {
        TVKUsageTracker::Setup s;
        s.trackingId = trackingId;
        s.collectionEndpoint = server.url(QStringLiteral("/collect")).toString();
        s.settings = &settings;
        s.client = [this] {
            auto client = TLKClient::create();
            client->config()->setDispatchInterval(0);
            client->config()->setRateLimit(0);
            clients.push_back(client);
            return client;
        };
        return s;
    }
    std::vector<QUrlQuery> hits() const {
        std::vector<QUrlQuery> out;
        for (const auto &r : server.requests())
            out.emplace_back(QString::fromUtf8(r.target.mid(r.target.indexOf('?') + 1)));
        return out;
    }
    QStringList sentLabels() const {
        QStringList labels;
        for (const auto &q : hits())
            labels << q.queryItemValue(QStringLiteral("el"), QUrl::FullyDecoded);
        return labels;
    }
    // Sends a marker through a second, consenting tracker and waits until it has arrived: every
    // hit sent before it has had its chance to reach the collector too.
    void sendMarkerAndWait() {
        TVKUsageTracker marker(setup(QStringLiteral("UA-2-2")));
        marker.setAppDataCollectionEnabled(true);
        marker.sendEvent(QStringLiteral("Test"), QStringLiteral("Marker"), QStringLiteral("marker"));
        marker.dispatch();
        ASSERT_TRUE(test::pollUntil([&] { return sentLabels().contains(QStringLiteral("marker")); }));
        test::spinFor(std::chrono::milliseconds(200));
    }
    int warningsAbout(const QString &text) const { return log->count(4, text); }

    test::WithoutProxySettings noProxy;
    QTemporaryDir dir;
    UserDefaults settings{dir.filePath(QStringLiteral("settings.ini"))};
    HTTPTestServer server;
    test::ScopedProgramLogger log;
    std::vector<std::shared_ptr<TLKClient>> clients;
};

// Each row drives one tracker through a sequence of consent changes and calls, ending with an
// event "probe" and a dispatch, and says whether the probe reaches the collector and whether the
// kit's client was ever made (none may be made while the consent is off).
TEST_F(UsageTracker, ConsentsDecideWhatReachesTheCollector) {
    enum Step { On, Off, Event, Dispatch, Close };
    struct Row {
        const char *name;
        std::vector<Step> steps;
        bool probeSent;
        bool clientMade;
    };
    const std::vector<Row> rows = {
        {"never consented", {Event, Dispatch, Close}, false, false},
        {"consented", {On}, true, true},
        {"off while off does not close the kit", {Off, On}, true, true},
        {"on then off closes the kit for the process", {On, Event, Off, On}, false, true},
        // The welcome screen's sequence for the country code "DE": on and at once off again.
        {"DE: on and off at once, consent given later", {On, Off, On}, false, true},
        {"closed with consent", {On, Close}, false, true},
        {"close without consent leaves the kit alone", {Close, On}, true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        const std::size_t clientsBefore = clients.size();
        {
            TVKUsageTracker tracker(setup());
            for (Step step : row.steps) {
                switch (step) {
                case On: tracker.setAppDataCollectionEnabled(true); break;
                case Off: tracker.setAppDataCollectionEnabled(false); break;
                case Event: tracker.sendEvent(QStringLiteral("Cat"), QStringLiteral("Act"), QStringLiteral("early")); break;
                case Dispatch: tracker.dispatch(); break;
                case Close: tracker.close(); break;
                }
            }
            tracker.sendEvent(QStringLiteral("Cat"), QStringLiteral("Act"), QStringLiteral("probe"));
            tracker.dispatch();
            EXPECT_EQ(clients.size() > clientsBefore, row.clientMade);
            if (row.probeSent)
                EXPECT_TRUE(test::pollUntil([&] { return sentLabels().contains(QStringLiteral("probe")); }));
            else
                sendMarkerAndWait();
            EXPECT_EQ(sentLabels().contains(QStringLiteral("probe")), row.probeSent) << sentLabels().join(',').toStdString();
            EXPECT_FALSE(sentLabels().contains(QStringLiteral("early")));
            // The kit's store is per tracking identifier: the next row starts without this one's.
            for (const auto &c : clients)
                c->close();
        }
        QDir(dir.filePath(QStringLiteral("cache"))).removeRecursively();
    }
    // Nothing consented: the user's settings got no client identifier either.
    UserDefaults fresh(dir.filePath(QStringLiteral("untouched.ini")));
    TVKUsageTracker::Setup s = setup();
    s.settings = &fresh;
    TVKUsageTracker never(s);
    never.sendEvent(QStringLiteral("Cat"), QStringLiteral("Act"), QStringLiteral("x"));
    never.dispatch();
    EXPECT_FALSE(fresh.hasStoredValue(QStringLiteral("usageTrackingClientID")));
}

// A hit carries the program's name, asks for IP anonymisation and names the client identifier
// stored in the user's settings; values of 0 or more travel, negative ones do not.
TEST_F(UsageTracker, HitsCarryTheProgramsSettingsAndTheirValues) {
    TVKUsageTracker tracker(setup());
    tracker.setAppDataCollectionEnabled(true);
    tracker.sendEvent(QStringLiteral("PrinterConfiguration"), QStringLiteral("ConfigurationError"),
                      QStringLiteral("negative"), -5);
    tracker.sendEvent(QStringLiteral("PrinterConfiguration"), QStringLiteral("ConfigurationDidComplete"),
                      QStringLiteral("zero"), 0);
    tracker.sendEvent(QStringLiteral("PrinterConfiguration"), QStringLiteral("PrinterSelected"),
                      QStringLiteral("none"));
    tracker.dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return hits().size() == 3; }));
    const QString clientId = settings.objectForKey(QStringLiteral("usageTrackingClientID")).toString();
    EXPECT_FALSE(QUuid::fromString(clientId).isNull()) << clientId.toStdString();
    EXPECT_EQ(clientId.size(), 36);
    for (const auto &hit : hits()) {
        const QString label = hit.queryItemValue(QStringLiteral("el"), QUrl::FullyDecoded);
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(hit.queryItemValue(QStringLiteral("an"), QUrl::FullyDecoded), "Pravon Production");
        EXPECT_EQ(hit.queryItemValue(QStringLiteral("aip")), "1");
        EXPECT_EQ(hit.queryItemValue(QStringLiteral("tid")), "UA-1-1");
        EXPECT_EQ(hit.queryItemValue(QStringLiteral("cid")), clientId);
        EXPECT_EQ(hit.queryItemValue(QStringLiteral("ec")), "PrinterConfiguration");
        if (label == "zero")
            EXPECT_EQ(hit.queryItemValue(QStringLiteral("ev")), "0");
        else
            EXPECT_FALSE(hit.hasQueryItem(QStringLiteral("ev")));
    }
}

// The client identifier is made once and kept in the user's settings: a second settings
// instance on the same file (the next launch) gives the second tracker the same identifier.
TEST_F(UsageTracker, ClientIdentifierIsKeptAcrossLaunches) {
    const QString file = dir.filePath(QStringLiteral("launches.ini"));
    QStringList sent;
    for (int launch = 0; launch < 2; ++launch) {
        UserDefaults launchSettings(file);
        TVKUsageTracker::Setup s = setup(launch == 0 ? QStringLiteral("UA-1-1") : QStringLiteral("UA-3-3"));
        s.settings = &launchSettings;
        TVKUsageTracker tracker(s);
        tracker.setAppDataCollectionEnabled(true);
        tracker.sendEvent(QStringLiteral("Cat"), QStringLiteral("Act"), QString::number(launch));
        tracker.dispatch();
        ASSERT_TRUE(test::pollUntil([&] { return hits().size() == std::size_t(launch + 1); }));
        sent << hits().back().queryItemValue(QStringLiteral("cid"));
    }
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_FALSE(QUuid::fromString(sent[0]).isNull());
}

// Labels reach the kit with at most 200 UTF-16 code units; only a cut label is warned about.
TEST_F(UsageTracker, LabelsAreCutToTwoHundredCharacters) {
    struct Row {
        int length;
        int expectedLength;
        int warnings;
    };
    const QString unit = QStringLiteral("\u00e9"); // one code unit, two bytes in UTF-8
    for (const Row &row : {Row{0, 0, 0}, Row{200, 200, 0}, Row{201, 200, 1}, Row{450, 200, 1}}) {
        SCOPED_TRACE(row.length);
        const int before = warningsAbout(QStringLiteral("The label is too long"));
        const QString label = unit.repeated(row.length);
        EXPECT_EQ(TVKUsageTracker::truncateLabelIfNeeded(label), label.left(row.expectedLength));
        EXPECT_EQ(warningsAbout(QStringLiteral("The label is too long")) - before, row.warnings);
    }
    TVKUsageTracker tracker(setup());
    tracker.setAppDataCollectionEnabled(true);
    tracker.sendEvent(QStringLiteral("Cat"), QStringLiteral("Act"), QStringLiteral("x").repeated(201));
    tracker.dispatch();
    ASSERT_TRUE(test::pollUntil([&] { return hits().size() == 1; }));
    EXPECT_EQ(sentLabels(), QStringList{QStringLiteral("x").repeated(200)});
}

// The start event's label names the locale's country and language in lower case.
TEST_F(UsageTracker, ApplicationInfoNamesTheLocaleInLowerCase) {
    TVKUsageTracker::Setup s = setup();
    s.localeName = QStringLiteral("de_DE");
    TVKUsageTracker tracker(s);
    const QString info = tracker.applicationInfo();
    EXPECT_TRUE(info.startsWith(QStringLiteral("AppID:"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("; Version:")));
    EXPECT_TRUE(info.endsWith(QStringLiteral("; CC:de; LC:de"))) << info.toStdString();
}

// A build that names no collection host, or no property, stores and sends nothing, whatever the
// consent: no kit client is made, no offline store appears in the caches folder, and a collector
// that the kit's own configuration names (as a build's default would) sees no connection.
TEST_F(UsageTracker, NoCollectionHostOrPropertyNothingIsStoredOrSent) {
    const struct {
        const char *name;
        bool endpoint;
        QString trackingId;
    } cases[] = {
        {"no collection host", false, QStringLiteral("UA-1-1")},
        {"no property", true, QString()},
        {"neither", false, QString()},
    };
    const QDir caches(dir.filePath(QStringLiteral("cache")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        const int connectionsBefore = server.connectionCount();
        TVKUsageTracker::Setup s = setup(c.trackingId);
        if (!c.endpoint)
            s.collectionEndpoint.clear();
        // Were a client made anyway, its default endpoint would be the local collector.
        s.client = [this] {
            auto client = TLKClient::create();
            client->config()->setDispatchInterval(0);
            client->config()->setRateLimit(0);
            client->config()->setURLStringEndPoint(server.url(QStringLiteral("/collect")).toString());
            clients.push_back(client);
            return client;
        };
        {
            TVKUsageTracker tracker(s);
            tracker.setAppDataCollectionEnabled(true);
            tracker.sendApplicationStartEvent();
            tracker.sendEvent(QStringLiteral("Cat"), QStringLiteral("Act"), QStringLiteral("probe"));
            tracker.dispatch();
            EXPECT_EQ(tracker.tracker(), nullptr);
            tracker.close();
        }
        EXPECT_TRUE(clients.empty());
        EXPECT_TRUE(settings.objectForKey(QStringLiteral("usageTrackingClientID")).toString().isEmpty())
            << "no client identifier is made for a tracker that sends nothing";
        // Nothing under the caches folder: no store, no folder for one.
        EXPECT_TRUE(!caches.exists() ||
                    caches.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << caches.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
        EXPECT_EQ(server.connectionCount(), connectionsBefore);
        EXPECT_TRUE(server.requests().empty());
    }
    // The collector is reachable: a configured tracker's event arrives there.
    sendMarkerAndWait();
    EXPECT_EQ(sentLabels(), QStringList{QStringLiteral("marker")});
}

// The welcome screen, loaded with the agreements accepted, sends the start event through the
// usage tracker of its context; it reaches the collector only with the application-data consent.
TEST_F(UsageTracker, WelcomeScreenStartEventReachesTheCollectorOnlyWithConsent) {
    for (bool consent : {false, true}) {
        SCOPED_TRACE(consent);
        server.clearRequests();
        TVKUsageTracker tracker(setup());
        TVKSetupSession session;
        session.setAppUsageTrackingEnabled(consent);
        // The application's part: the tracker takes the session's consent and follows it.
        tracker.setAppDataCollectionEnabled(session.isAppUsageTrackingEnabled());
        QObject::connect(&session, &TVKSetupSession::appUsageTrackingEnabledChanged,
                         [&tracker](bool on) { tracker.setAppDataCollectionEnabled(on); });
        session.setLicenseAccepted(true);
        TVKModelContext::Parts parts;
        parts.usageTracker = [&tracker]() -> ITVKUsageTracker & { return tracker; };
        TVKModelContext context(session, std::move(parts));
        TVKSmartSetupModel model(context);
        model.viewDidLoad();
        if (consent) {
            ASSERT_TRUE(test::pollUntil([&] { return hits().size() == 1; }));
            const QUrlQuery hit = hits().front();
            EXPECT_EQ(hit.queryItemValue(QStringLiteral("ec")), "Application");
            EXPECT_EQ(hit.queryItemValue(QStringLiteral("ea")), "Start");
            EXPECT_TRUE(hit.queryItemValue(QStringLiteral("el"), QUrl::FullyDecoded).startsWith("AppID:"));
            EXPECT_EQ(hit.queryItemValue(QStringLiteral("an"), QUrl::FullyDecoded), "Pravon Production");
        } else {
            sendMarkerAndWait();
            EXPECT_EQ(sentLabels(), QStringList{QStringLiteral("marker")});
        }
        for (const auto &c : clients)
            c->close();
        clients.clear();
    }
}

// Before the agreements are accepted, the welcome screen turns both consents on, and for the
// country code "DE" off again at once.
TEST(WelcomeScreenConsents, TurnedOnUnlessTheCountryIsGermany) {
    struct Row {
        const char *locale;
        bool accepted;
        bool expected;
    };
    for (const Row &row : {Row{"en_US", false, true}, Row{"de_DE", false, false}, Row{"de_AT", false, true},
                           Row{"en_US", true, false}}) {
        SCOPED_TRACE(row.locale);
        TVKSetupSession session;
        session.setLicenseAccepted(row.accepted);
        session.setAppUsageTrackingEnabled(false);
        session.setDeviceUsageTrackingEnabled(false);
        TVKModelContext context(session, {});
        TVKSmartSetupModel model(context);
        std::vector<bool> appChanges;
        QObject::connect(&session, &TVKSetupSession::appUsageTrackingEnabledChanged,
                         [&](bool on) { appChanges.push_back(on); });
        model.applyControlsState(QLocale(QString::fromLatin1(row.locale)));
        EXPECT_EQ(session.isAppUsageTrackingEnabled(), row.expected);
        EXPECT_EQ(session.isDeviceUsageTrackingEnabled(), row.expected);
        if (QByteArray(row.locale) == "de_DE") {
            EXPECT_EQ(appChanges, (std::vector<bool>{true, false})); // the usage tracker's kit closes
        }
    }
}

} // namespace
} // namespace pravon
