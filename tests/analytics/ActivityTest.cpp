#include "analytics/kit/TLKActivity.h"
#include "platform/foundation/KeyedArchiver.h"
#include "tests/analytics/RecordingKitLogger.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>

namespace pravon {
namespace {

class Activity : public ::testing::Test {
protected:
    void SetUp() override { TLKActivity::registerCodingClass(); }
    test::ScopedRecordingKitLogger log;
};

QStringList sortedKeys(const TLKActivity &a) {
    QStringList keys = a.propertyNames();
    keys.sort();
    return keys;
}

TEST_F(Activity, NewHitHasNoMapAndEmptiedHitKeepsOne) {
    auto fresh = TLKActivity::create();
    EXPECT_FALSE(fresh->hasProperties());
    EXPECT_FALSE(fresh->properties().has_value());
    EXPECT_TRUE(fresh->propertyNames().isEmpty());
    EXPECT_EQ(fresh->timestamp(), 0);
    EXPECT_TRUE(fresh->description().endsWith(QStringLiteral("> = {type: (null)}")));

    auto emptied = TLKActivity::create();
    emptied->setEventLabel(QStringLiteral("x"));
    emptied->removeValueForProperty(QStringLiteral("eventLabel"));
    EXPECT_FALSE(emptied->hasProperties());
    EXPECT_TRUE(emptied->hasPropertyMap());
    EXPECT_FALSE(emptied->isEqual(*fresh));
    EXPECT_TRUE(TLKActivity::create()->isEqual(*fresh));
}

TEST_F(Activity, EveryChangeIsLoggedIncludingNoOpRemovals) {
    auto hit = TLKActivity::create();
    hit->removeValueForProperty(QStringLiteral("absent"));
    EXPECT_FALSE(hit->hasPropertyMap());
    hit->setText(QStringLiteral("a"), QStringLiteral("1"));
    hit->setText(QStringLiteral("b"), QStringLiteral("2"));
    hit->setText(QStringLiteral("c"), QStringLiteral("3"));
    log->clear();
    hit->removeAllProperties();
    EXPECT_EQ(log->linesContaining(QStringLiteral("Remove all properties {3}.")).size(), 1);
    EXPECT_EQ(log->linesContaining(QStringLiteral("Remove property {")).size(), 3);
    const auto lines = log->lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].text.startsWith(QStringLiteral("<INFO> [TLKActivity(0x")));
    EXPECT_EQ(lines[0].level, 4u);
    EXPECT_EQ(log->indent(), 0);
}

TEST_F(Activity, CopyEqualsAndDivergesOnChange) {
    auto source =
        TLKActivity::eventActivity(QStringLiteral("Application"), QStringLiteral("Start"), QString());
    auto copy = source->copy();
    EXPECT_TRUE(copy->isEqual(*source));
    EXPECT_EQ(copy->hash(), source->hash());
    copy->setTimestamp(1000.5);
    EXPECT_FALSE(copy->isEqual(*source));
    EXPECT_EQ(source->timestamp(), 0);
    EXPECT_EQ(copy->timestamp(), 1000.5);
}

TEST_F(Activity, FactoriesBuildTheirHitsOrRefuse) {
    const struct {
        const char *name;
        std::shared_ptr<TLKActivity> hit;
        QStringList keys; // empty: refused
    } cases[] = {
        {"event without label",
         TLKActivity::eventActivity(QStringLiteral("Application"), QStringLiteral("Start"), QString()),
         {"activityType", "eventAction", "eventCategory"}},
        {"event with value 0",
         TLKActivity::eventActivity(QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("l"), 0),
         {"activityType", "eventAction", "eventCategory", "eventLabel", "eventValue"}},
        {"event with value -1",
         TLKActivity::eventActivity(QStringLiteral("c"), QStringLiteral("a"), QString(), -1),
         {"activityType", "eventAction", "eventCategory"}},
        {"event without action", TLKActivity::eventActivity(QStringLiteral("c"), QString(), QString()), {}},
        {"event with empty category",
         TLKActivity::eventActivity(QString(""), QStringLiteral("a"), QString()),
         {}},
        {"timing",
         TLKActivity::timingActivity(QStringLiteral("load"), 0.25, QStringLiteral("n"), QString()),
         {"activityType", "timingCategory", "timingDuration", "timingVariable"}},
        {"timing of 0 s", TLKActivity::timingActivity(QStringLiteral("load"), 0, QString(), QString()), {}},
        {"timing of NaN s",
         TLKActivity::timingActivity(QStringLiteral("load"), std::nan(""), QString(), QString()),
         {}},
        {"social",
         TLKActivity::socialActivity(QStringLiteral("net"), QStringLiteral("like"),
                                     QUrl(QStringLiteral("http://t/"))),
         {"activityType", "socialAction", "socialActionTarget", "socialNetwork"}},
        {"social without target",
         TLKActivity::socialActivity(QStringLiteral("net"), QStringLiteral("like"), QUrl()),
         {}},
        {"exception",
         TLKActivity::exceptionActivity(QStringLiteral("crash")),
         {"activityType", "exceptionDescription", "exceptionFatal"}},
        {"app view",
         TLKActivity::appViewActivity(QStringLiteral("Home")),
         {"activityType", "contentDescription", "screenName"}},
        {"app view without name", TLKActivity::appViewActivity(QString()), {"activityType"}},
        {"page view, relative path",
         TLKActivity::pageViewActivity(QStringLiteral("page"), QStringLiteral("T")),
         {"activityType", "documentTitle"}},
        {"page view",
         TLKActivity::pageViewActivity(QStringLiteral("/page"), QStringLiteral("T")),
         {"activityType", "documentPath", "documentTitle"}},
        {"by type: Timing", TLKActivity::googleAnalyticsActivity(QStringLiteral("Timing")), {"activityType"}},
        {"by type: Event", TLKActivity::googleAnalyticsActivity(QStringLiteral("Event")), {}},
        {"by type: Exception",
         TLKActivity::googleAnalyticsActivity(QStringLiteral("Exception")),
         {"activityType", "exceptionFatal"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.keys.isEmpty()) {
            EXPECT_EQ(c.hit, nullptr);
            continue;
        }
        ASSERT_NE(c.hit, nullptr);
        EXPECT_EQ(sortedKeys(*c.hit), c.keys);
    }
    EXPECT_EQ(log->linesContaining(QStringLiteral("Invalid arguments")).size(), 6);
    EXPECT_EQ(cases[1].hit->eventValue(), 0);
    EXPECT_EQ(cases[5].hit->timingDuration(), 0.25);
    EXPECT_TRUE(cases[10].hit->isExceptionFatal());
    EXPECT_EQ(cases[11].hit->screenName(), QStringLiteral("Home"));
    EXPECT_EQ(cases[11].hit->contentDescription(), QStringLiteral("Home"));
    EXPECT_EQ(cases[0].hit->activityType(), TLKActivity::Event);
}

TEST_F(Activity, AccessorRules) {
    auto hit = TLKActivity::create();
    EXPECT_EQ(hit->screenResolution(), QSizeF(0, 0));
    hit->setScreenResolution(QSizeF(1440, 900));
    EXPECT_EQ(hit->valueForProperty(QStringLiteral("screenResolution")),
              QVariant(QStringLiteral("{1440, 900}")));
    EXPECT_EQ(hit->screenResolution(), QSizeF(1440, 900));

    hit->setEventValue(5);
    hit->setEventValue(-3);
    EXPECT_EQ(hit->eventValue(), 5);

    hit->setDocumentPath(QStringLiteral("/a"));
    hit->setDocumentPath(QStringLiteral("b"));
    EXPECT_EQ(hit->documentPath(), QStringLiteral("/a"));
    hit->setDocumentPath(QString());
    EXPECT_FALSE(hit->valueForProperty(QStringLiteral("documentPath")).isValid());

    hit->setJavaEnabled(true);
    EXPECT_TRUE(hit->isJavaEnabled());
    EXPECT_TRUE(hit->valueForProperty(QStringLiteral("javaEnabled")).isValid());
    EXPECT_FALSE(hit->nonInteractive());

    hit->setScreenColors(24);
    EXPECT_EQ(hit->screenColors(), 24);
    hit->setDocumentReferrer(QUrl(QStringLiteral("http://r/")));
    EXPECT_EQ(hit->documentReferrer(), QUrl(QStringLiteral("http://r/")));
    hit->setUserId(QString());
    EXPECT_FALSE(hit->valueForProperty(QStringLiteral("userId")).isValid());
}

TEST_F(Activity, ArchiveRoundTripsEveryHitType) {
    auto event =
        TLKActivity::eventActivity(QStringLiteral("a b&c"), QStringLiteral("ü"), QStringLiteral("l"), 7);
    event->setTimestamp(123.25);
    event->setScreenResolution(QSizeF(1440, 900));
    event->setScreenColors(24);
    event->setDocumentReferrer(QUrl(QStringLiteral("http://r/x?y=1")));
    event->setJavaEnabled(false);
    const std::shared_ptr<TLKActivity> hits[] = {
        event,
        TLKActivity::appViewActivity(QStringLiteral("Home")),
        TLKActivity::pageViewActivity(QStringLiteral("/p"), QStringLiteral("T")),
        TLKActivity::socialActivity(QStringLiteral("n"), QStringLiteral("a"),
                                    QUrl(QStringLiteral("http://t/"))),
        TLKActivity::timingActivity(QStringLiteral("c"), 1.5, QStringLiteral("v"), QStringLiteral("l")),
        TLKActivity::exceptionActivity(QStringLiteral("d"), false),
        TLKActivity::create(),
    };
    for (const auto &hit : hits) {
        SCOPED_TRACE(hit->description().toStdString());
        Result<QByteArray> data = hit->archived();
        ASSERT_TRUE(data);
        Result<std::shared_ptr<TLKActivity>> back = TLKActivity::unarchived(data.value());
        ASSERT_TRUE(back) << back.error().toString().toStdString();
        EXPECT_TRUE(back.value()->isEqual(*hit));
        EXPECT_EQ(back.value()->hasPropertyMap(), hit->hasPropertyMap());
    }
    auto back = TLKActivity::unarchived(event->archived().value()).value();
    EXPECT_EQ(back->screenResolution(), QSizeF(1440, 900));
    EXPECT_EQ(back->eventValue(), 7);
    EXPECT_EQ(back->timestamp(), 123.25);
}

QCborValue codedObject(const QString &className, const QCborMap &fields) {
    QCborArray pair;
    pair.append(className);
    pair.append(fields);
    return QCborValue(QCborTag(KeyedArchiver::ObjectTag), pair);
}

// An archive of the given class holding `properties` as its one field.
QByteArray handMadeArchive(const QString &className, const QCborValue &properties) {
    QCborMap fields;
    if (!properties.isUndefined())
        fields.insert(QStringLiteral("properties"), properties);
    QCborMap root;
    root.insert(QStringLiteral("archiver"), KeyedArchiver::ArchiverName);
    root.insert(QStringLiteral("version"), KeyedArchiver::FormatVersion);
    root.insert(QStringLiteral("root"), codedObject(className, fields));
    return QCborValue(root).toCbor();
}

QCborMap nestedObjectMap() {
    QCborMap map;
    map.insert(QStringLiteral("x"), codedObject(TLKActivity::ArchiveClassName, QCborMap()));
    return map;
}

TEST_F(Activity, DecodingRefusesWhatIsNotAHit) {
    // A string in place of the map: logged, and a hit without properties.
    auto stringy =
        TLKActivity::unarchived(handMadeArchive(TLKActivity::ArchiveClassName, QStringLiteral("oops")));
    ASSERT_TRUE(stringy);
    EXPECT_FALSE(stringy.value()->hasPropertyMap());
    EXPECT_EQ(log->linesContaining(
                     QStringLiteral("Unsupported value type. {expected: NSDictionary, actual: QString}"))
                  .size(),
              1);

    const struct {
        const char *name;
        QByteArray data;
        int code;
    } refused[] = {
        {"unknown class", handMadeArchive(QStringLiteral("Nope"), QCborMap{}),
         KeyedArchiveError::UnknownClass},
        {"object inside the map", handMadeArchive(TLKActivity::ArchiveClassName, nestedObjectMap()),
         KeyedArchiveError::ClassNotAllowed},
        {"truncated", handMadeArchive(TLKActivity::ArchiveClassName, QCborMap{}).chopped(3),
         KeyedArchiveError::ReadCorrupt},
        {"not an archive", QByteArray("hello"), KeyedArchiveError::ReadCorrupt},
        {"empty", QByteArray(), KeyedArchiveError::ReadCorrupt},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        auto result = TLKActivity::unarchived(c.data);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, c.code);
    }
}

} // namespace
} // namespace pravon
