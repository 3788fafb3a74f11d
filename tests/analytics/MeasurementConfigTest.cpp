/*
 * Checks the ready-made Google Analytics configuration, the typed fields of a hit and the UUID
 * strings through their public getters. The first two tests write an Info.json into a temporary
 * bundle folder and read the application name, version and identifier back from the default
 * activity built from it. Another links a tracker configuration to a client configuration through
 * a parent provider and follows which of them answers a lookup. Log lines are recorded per test,
 * so a test can assert that a warning did or did not appear.
 */
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKUUIDString.h"
#include "platform/foundation/Bundle.h"
#include "tests/analytics/FixedParentProvider.h"
#include "tests/analytics/RecordingKitLogger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace pravon {
namespace {

// A bundle folder "<name>.app" whose resources hold the given info values.
Bundle makeBundle(const QTemporaryDir &dir, const QString &name, const QByteArray &infoJson) {
    const QString bundlePath = dir.filePath(name + QStringLiteral(".app"));
    const QString resources = bundlePath + QStringLiteral("/resources");
    // The folders must exist first: QFile creates a file but not its parents, so open would fail,
    // the write would be skipped and the bundle would have no info values.
    QDir().mkpath(resources);
    {
        QFile info(resources + QStringLiteral("/Info.json"));
        if (info.open(QIODevice::WriteOnly))
            info.write(infoJson);
    } // closed before the bundle reads it
    return Bundle(bundlePath, resources);
}

class MeasurementConfig : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so recorded lines and bundle folders do not
    // carry over from one test to the next.
    test::ScopedRecordingKitLogger log;
    QTemporaryDir dir;
};

TEST_F(MeasurementConfig, GoogleAnalyticsDefaults) {
    const Bundle bundle = makeBundle(
        dir, QStringLiteral("Full"),
        R"({"CFBundleName": "Pravon", "CFBundleShortVersionString": "2.1", "CFBundleIdentifier": "com.qz.x"})");
    auto config = TLKConfig::googleAnalyticsConfig(bundle);
    EXPECT_EQ(config->protocolVersion(), 1);
    EXPECT_TRUE(config->shouldUseCacheBuster());
    EXPECT_EQ(config->maxEncodedMeasurementURLLength(), 2000u);
    EXPECT_EQ(config->analyticsType(), QStringLiteral("GoogleAnalytics"));
    const QUrl endpoint(config->URLStringEndPoint());
    EXPECT_EQ(endpoint.scheme(), QStringLiteral("https"));
    EXPECT_EQ(endpoint.path(), QStringLiteral("/collect"));
    EXPECT_FALSE(endpoint.host().isEmpty());
    EXPECT_EQ(config->URLStringEndPoint(), TLKConfig::collectionEndpoint());
    // ASSERT rather than EXPECT, because the next check dereferences the optional. That check
    // compares lists by position, so it fixes the key order too.
    ASSERT_TRUE(config->measurementQueryDescriptions().has_value());
    EXPECT_EQ(config->measurementQueryDescriptions()->keys(),
              (QStringList{"AppView", "Event", "Exception", "PageView", "Social", "Timing"}));
    // No client ID is made up by default: the getter gives null until the configuration or its
    // parent holds one.
    EXPECT_TRUE(config->clientId().isNull());
    EXPECT_FALSE(config->shouldAnonymizeIP());
    EXPECT_FALSE(config->valueForProperty(QStringLiteral("queueLimit")).isValid());

    const auto activity = config->defaultActivity();
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(activity->activityType().isNull());
    EXPECT_EQ(activity->appName(), QStringLiteral("Pravon"));
    EXPECT_EQ(activity->appVersion(), QStringLiteral("2.1"));
    EXPECT_EQ(activity->applicationIdentifier(), QStringLiteral("com.qz.x"));
    EXPECT_EQ(activity->documentEncoding(), QStringLiteral("UTF-8"));
    EXPECT_FALSE(activity->userLanguage().isEmpty());
    // The bundle gave both name and version, so the warning that the next test expects must stay
    // away.
    EXPECT_TRUE(log->linesContaining(QStringLiteral("should be specified explicitly")).isEmpty());

    // Every call builds its own table and default activity.
    auto other = TLKConfig::googleAnalyticsConfig(bundle);
    EXPECT_NE(other->defaultActivity(), activity);
    EXPECT_NE(other->measurementQueryDescriptions()->value("Event"),
              config->measurementQueryDescriptions()->value("Event"));
}

TEST_F(MeasurementConfig, BundleWithoutNameOrVersion) {
    const Bundle bundle =
        makeBundle(dir, QStringLiteral("Setup.Helper"), R"({"CFBundleIdentifier": "com.qz.y"})");
    auto config = TLKConfig::googleAnalyticsConfig(bundle);
    const auto activity = config->defaultActivity();
    ASSERT_NE(activity, nullptr);
    // The name falls back to the folder name less its .app ending. The inner dot matters: cutting
    // Setup.Helper.app at the first dot would give Setup.
    EXPECT_EQ(activity->appName(), QStringLiteral("Setup.Helper"));
    EXPECT_EQ(activity->applicationIdentifier(), QStringLiteral("com.qz.y"));
    EXPECT_FALSE(activity->valueForProperty(QStringLiteral("appVersion")).isValid());
    const QStringList warnings = log->linesContaining(QStringLiteral("<WARNING>"));
    // Name and version are both missing, yet they share a single warning.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].endsWith(
        QStringLiteral("Application name and version should be specified explicitly for Google Analytics. "
                       "Use client.config.defaultActivity.appName/appVersion")));
}

TEST_F(MeasurementConfig, ClientIdComesFromTheParentUntilSetOwn) {
    auto client = TLKConfig::defaultConfig();
    client->setClientId(QStringLiteral("client-1"));
    auto provider = std::make_shared<FixedParentProvider>(client);
    auto tracker = TLKConfig::googleAnalyticsConfig();
    tracker->setParentConfigProvider(provider);
    // The tracker has no value of its own yet, so the lookup goes through the provider to the
    // client.
    EXPECT_EQ(tracker->clientId(), QStringLiteral("client-1"));
    tracker->setClientId(QStringLiteral("own-2"));
    EXPECT_EQ(tracker->clientId(), QStringLiteral("own-2"));
    EXPECT_EQ(client->clientId(), QStringLiteral("client-1"));
    // Set after the two were linked, so the tracker must consult its parent when read and not copy
    // the values when the parent is attached.
    client->setShouldAnonymizeIP(true);
    EXPECT_TRUE(tracker->shouldAnonymizeIP());
}

TEST_F(MeasurementConfig, HitFieldsReadAndRemove) {
    auto hit = TLKActivity::create();
    // An absent property reads as 0, false, a null string or an invalid variant, depending on the
    // getter's type.
    EXPECT_EQ(hit->protocolVersion(), 0);
    EXPECT_EQ(hit->queueTime(), 0u);
    EXPECT_FALSE(hit->shouldAnonymizeIP());
    EXPECT_TRUE(hit->trackingId().isNull());
    EXPECT_TRUE(hit->clientId().isNull());
    EXPECT_FALSE(hit->cacheBuster().isValid());
    EXPECT_TRUE(hit->sessionControl().isNull());

    hit->setProtocolVersion(1);
    hit->setQueueTime(2500);
    hit->setShouldAnonymizeIP(true);
    hit->setCacheBuster(QVariant::fromValue<qint64>(123456789));
    hit->setTrackingId(QStringLiteral("UA-1-1"));
    hit->setSessionControl(QStringLiteral("startSession"));
    EXPECT_EQ(hit->protocolVersion(), 1);
    EXPECT_EQ(hit->queueTime(), 2500u);
    EXPECT_TRUE(hit->shouldAnonymizeIP());
    EXPECT_EQ(hit->cacheBuster(), QVariant::fromValue<qint64>(123456789));
    EXPECT_EQ(hit->trackingId(), QStringLiteral("UA-1-1"));
    // A null string or an invalid variant removes the property instead of storing an empty value.
    hit->setSessionControl(QString());
    EXPECT_FALSE(hit->valueForProperty(QStringLiteral("sessionControl")).isValid());
    hit->setCacheBuster(QVariant());
    EXPECT_FALSE(hit->propertyNames().contains(QStringLiteral("cacheBuster")));
}

TEST_F(MeasurementConfig, UUIDStringsAreFreshAndUpperCase) {
    const QString a = TLKUUIDString::com_qz_tlk_UUIDString();
    const QString b = TLKUUIDString::com_qz_tlk_UUIDString();
    // Groups of 8, 4, 4, 4 and 12 upper-case hex digits, anchored at both ends, so braces or
    // lower-case letters fail the match.
    const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}

} // namespace
} // namespace pravon
