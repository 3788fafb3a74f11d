/*
 * Builds hits as activities, turns them into query strings with the kit's table of supported
 * activity descriptions, and checks the resulting pairs, error codes and log lines. A build is
 * reached in two ways: one returns a Result holding the query or an error, the other hands
 * problems to a callback whose stop flag decides whether building goes on. Pairs are compared
 * sorted, so their order is pinned in the cache-buster test alone. The fixture supplies a
 * recording logger and the table, and tests that count log lines per case clear the log first.
 */
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKMeasurementActivityDescription.h"
#include "analytics/kit/TLKMeasurementParameter.h"
#include "analytics/kit/TLKMeasurementURLQuery.h"
#include "tests/analytics/RecordingKitLogger.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <vector>

namespace pravon {
namespace {

using Properties = std::vector<std::pair<const char *, QVariant>>;

// An event hit carrying the four required fields, plus the given properties.
std::shared_ptr<TLKActivity> hitOf(const QString &type, const Properties &extra) {
    // The type is the activity name, such as "AppView"; the query carries the lower-case hit type
    // found for it, such as t=appview.
    auto hit = TLKActivity::createWithType(type);
    hit->setProtocolVersion(1);
    hit->setTrackingId(QStringLiteral("UA-1-1"));
    hit->setClientId(QStringLiteral("c1"));
    // Names here are property names such as eventLabel. The build maps them to parameter names
    // such as el, so a test can see both sides of the mapping.
    for (const auto &[name, value] : extra)
        hit->setValue(value, QString::fromLatin1(name));
    return hit;
}

// A raw ampersand is a dependable separator because one inside a value arrives as %26. Sorting
// removes the pair order from the comparison but keeps duplicates, so cd=Welcome sent twice must
// be expected twice.
QStringList sortedPairs(const QString &query) {
    QStringList pairs = query.split(u'&');
    pairs.sort();
    return pairs;
}

// The query form of what hitOf sets for client, tracking id and version. The fourth required
// field, the hit type, differs between cases and is therefore listed in each case's extraPairs.
const QStringList BasePairs{"cid=c1", "tid=UA-1-1", "v=1"};

// The recorder is declared before the table, so it is in place while the table is built and goes
// away after it.
class MeasurementURLQuery : public ::testing::Test {
protected:
    test::ScopedRecordingKitLogger log;
    TLKMeasurementActivityDescriptions table = TLKMeasurementActivityDescription::supportedDescriptions();
};

TEST_F(MeasurementURLQuery, GoldenHitsBecomeTheirQueries) {
    // U+00E4 is the two UTF-8 bytes C3 A4 and is sent as %C3%A4. Sixteen of them make 16 x 6 = 96
    // characters, inside the bound of 100.
    const QString a16 = QString(16, QChar(0xE4)); // ä, six characters once encoded
    const struct {
        const char *name;
        QString type;
        Properties properties;
        // Written as sent, after encoding. The space in the social target is already %20 inside
        // the URL, and encoding the percent sign again turns it into %2520.
        QStringList extraPairs; // besides v, tid, cid
    } cases[] = {
        {"event: the six pairs",
         "Event",
         {{"eventCategory", "Application"}, {"eventAction", "Start"}},
         {"ea=Start", "ec=Application", "t=event"}},
        {"blank and ampersand", "Event", {{"eventLabel", "a b&c"}}, {"el=a%20b%26c", "t=event"}},
        {"non-ASCII, unreserved and slash",
         "Event",
         {{"eventLabel", QString::fromUtf8("ü~-/.")}},
         {"el=%C3%BC~-%2F.", "t=event"}},
        {"reserved characters",
         "Event",
         {{"eventLabel", ":/?#[]@!$&'()*+,;="}},
         {"el=%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D", "t=event"}},
        {"astral character",
         "Event",
         {{"eventLabel", QString::fromUtf8("\xF0\x9F\x96\xA8")}},
         {"el=%F0%9F%96%A8", "t=event"}},
        {"campaign name at its bound",
         "AppView",
         {{"campaignName", QString(100, u'x')}},
         {"cn=" + QString(100, u'x'), "t=appview"}},
        {"16 x ä is 96 encoded",
         "AppView",
         {{"campaignName", a16}},
         {"cn=" + QString("%C3%A4").repeated(16), "t=appview"}},
        {"non-interactive yes", "PageView", {{"nonInteractive", true}}, {"ni=1", "t=pageview"}},
        {"non-interactive no", "PageView", {{"nonInteractive", false}}, {"ni=0", "t=pageview"}},
        {"event value 42", "Event", {{"eventValue", 42}}, {"ev=42", "t=event"}},
        {"event value text 42abc", "Event", {{"eventValue", "42abc"}}, {"ev=42", "t=event"}},
        {"colour depth 0: empty pair", "AppView", {{"screenColors", 0}}, {"sd=", "t=appview"}},
        {"time stamp is never sent", "AppView", {{"timestamp", 12.5}}, {"t=appview"}},
        {"two properties, one parameter",
         "AppView",
         {{"screenName", "Welcome"}, {"contentDescription", "Welcome"}},
         {"cd=Welcome", "cd=Welcome", "t=appview"}},
        {"parameter of another hit type left out", "AppView", {{"eventCategory", "x"}}, {"t=appview"}},
        {"null value takes the default",
         "Exception",
         {{"exceptionFatal", QVariant::fromValue(nullptr)}},
         {"exf=1", "t=exception"}},
        {"timing in milliseconds",
         "Timing",
         {{"timingCategory", "load"}, {"timingDuration", 1.5}},
         {"t=timing", "utc=load", "utt=1500"}},
        {"social with its three",
         "Social",
         {{"socialNetwork", "net"}, {"socialAction", "like"}, {"socialActionTarget", QUrl("http://t/a b")}},
         {"sa=like", "sn=net", "st=http%3A%2F%2Ft%2Fa%2520b", "t=social"}},
        {"session control and size",
         "AppView",
         {{"sessionControl", "startSession"}, {"screenResolution", "{1440, 900}"}},
         {"sc=start", "sr=1440x900", "t=appview"}},
        {"queue time and anonymised IP",
         "AppView",
         {{"queueTime", 2500}, {"shouldAnonymizeIP", true}},
         {"aip=1", "qt=2500", "t=appview"}},
        {"lone surrogate as the replacement character",
         "Event",
         {{"eventLabel", QString(QChar(0xD800))}},
         {"el=%EF%BF%BD", "t=event"}},
    };
    // The log is not cleared between cases, so the counts after the loop cover the whole run.
    // Another case with a timestamp, or with eventCategory on an AppView hit, would raise them
    // above 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto hit = hitOf(c.type, c.properties);
        const Result<QString> query = TLKMeasurementURLQuery::queryForActivity(hit, table);
        ASSERT_TRUE(query.ok()) << query.error().toString().toStdString();
        QStringList expected = BasePairs + c.extraPairs;
        // Base and extra pairs are each in their own order, so the joined list has to be sorted as
        // a whole before it can equal sortedPairs.
        expected.sort();
        EXPECT_EQ(sortedPairs(query.value()), expected) << query.value().toStdString();
    }
    // A property without a description costs the hit nothing but its own pair: the build succeeds,
    // and this line is the trace it leaves.
    EXPECT_EQ(log->linesContaining(QStringLiteral("Property description not found {timestamp}")).size(), 1);
    // Here the property is known but belongs to another hit type. It is dropped with a log line
    // and does not become an error.
    EXPECT_EQ(log->linesContaining(
                     QStringLiteral("Unsupported parameter {prop: eventCategory, param: ec, hit: appview"))
                  .size(),
              1);
    // Whatever indentation the builds added to the log has been taken back by the end.
    EXPECT_EQ(log->indent(), 0);
}

// In plain name order clientId and eventLabel would both follow cacheBuster, so z comes last only
// if the builder places it apart from the other properties.
TEST_F(MeasurementURLQuery, CacheBusterIsAlwaysTheLastPair) {
    // "a…" sorts before "cacheBuster" and "z…" after it: both sides of the property order.
    for (const char *other : {"appName", "userLanguage"}) {
        SCOPED_TRACE(other);
        auto hit = hitOf(QStringLiteral("Event"), {{other, "x"}, {"eventLabel", "l"}});
        hit->setCacheBuster(QVariant::fromValue<qint64>(987654321));
        const Result<QString> query = TLKMeasurementURLQuery::queryForActivity(hit, table);
        ASSERT_TRUE(query.ok());
        EXPECT_TRUE(query.value().endsWith(QStringLiteral("&z=987654321"))) << query.value().toStdString();
        // The check on the ending would still pass if z were also written at its sorted place; the
        // count rules that out.
        EXPECT_EQ(query.value().count(QStringLiteral("z=")), 1);
    }
}

TEST_F(MeasurementURLQuery, ProblemsEndTheBuildWithTheirErrors) {
    // Put together by hand because hitOf would set a client identifier, the one required field
    // this hit must lack.
    auto noClient =
        TLKActivity::eventActivity(QStringLiteral("Application"), QStringLiteral("Start"), QString());
    noClient->setProtocolVersion(1);
    noClient->setTrackingId(QStringLiteral("UA-1-1"));
    auto noType = hitOf(QStringLiteral("Event"), {});
    // The activity type is stored as a property, so it can be taken away again after creation. The
    // build then answers -100, as it does for no hit at all.
    noType->removeValueForProperty(QStringLiteral("activityType"));
    TLKMeasurementActivityDescriptions withTransaction = table;
    // With a description present under "Transaction" the lookup succeeds, and the build gets as
    // far as the hit type, which does not exist for that name. The same hit with the plain table
    // ends earlier, at -101.
    withTransaction.insert(QStringLiteral("Transaction"), table.value(QStringLiteral("Event")));
    const struct {
        const char *name;
        std::shared_ptr<TLKActivity> hit;
        std::optional<TLKMeasurementActivityDescriptions> table;
        // Two codes have two causes each: -100 for no hit or no activity type, -101 for no table
        // or no description. The length bound behind -103 applies to encoded text: 17 x ä is only
        // 17 characters, but 17 x 6 = 102 once encoded.
        int code;
        const char *errorLine; // the ERROR line written before the final one, if any
    } cases[] = {
        {"no hit", nullptr, table, -100, nullptr},
        {"no table", hitOf("Event", {}), std::nullopt, -101, nullptr},
        {"hit without activity type", noType, table, -100, nullptr},
        {"unknown activity type", hitOf("Transaction", {}), table, -101, nullptr},
        {"no client identifier", noClient, table, -102, "Missing parameters: (cid)"},
        {"campaign name of 101", hitOf("AppView", {{"campaignName", QString(101, u'x')}}), table, -103,
         "max: 100, actual: 101}"},
        {"17 x ä is 102 encoded", hitOf("AppView", {{"campaignName", QString(17, QChar(0xE4))}}), table, -103,
         "max: 100, actual: 102}"},
        {"no hit type", hitOf("Transaction", {}), withTransaction, -104, "No hit type {prop: Transaction}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the count below to the lines written by this case's build.
        log->clear();
        const Result<QString> query = TLKMeasurementURLQuery::queryForActivity(c.hit, c.table);
        ASSERT_FALSE(query.ok());
        EXPECT_EQ(query.error().domain, QStringLiteral("Tallykit"));
        EXPECT_EQ(query.error().code, c.code);
        // The error holds no details of its own; the bound and the actual length, for example, are
        // read from the log line.
        EXPECT_TRUE(query.error().userInfo.isEmpty());
        if (c.errorLine) {
            EXPECT_EQ(log->linesContaining(QString::fromUtf8(c.errorLine)).size(), 1);
        }
    }
}

// "Transaction" has neither a description nor a hit type, so a single build meets two problems,
// provided the handler clears the flag after the first.
TEST_F(MeasurementURLQuery, AHandlerThatGoesOnSeesEveryProblemButGetsNoQuery) {
    QList<int> codes;
    QList<bool> flagsSeen;
    const QString query = TLKMeasurementURLQuery::queryForActivity(
        hitOf(QStringLiteral("Transaction"), {}), table, [&](const Error &error, bool *stop) {
            // Read before it is overwritten, so the list shows what the handler was given: true on
            // the first call, then its own earlier false. A handler that leaves the flag alone
            // therefore stops the build at the first problem.
            flagsSeen << *stop;
            codes << error.code;
            *stop = false;
        });
    // Going on only collects further problems; once one has been reported the result is null.
    EXPECT_TRUE(query.isNull());
    // Set before the first call, never reset by the builder.
    EXPECT_EQ(flagsSeen, (QList<bool>{true, false}));
    // The missing-parameter check runs only when nothing came before.
    EXPECT_EQ(codes, (QList<int>{-101, -104}));

    codes.clear();
    auto tooLong = hitOf(QStringLiteral("AppView"),
                         {{"campaignName", QString(101, u'x')}, {"campaignSource", QString(101, u'y')}});
    // Without the two overlong names this would give -102. Its absence from the codes shows that
    // the missing-parameter check was skipped.
    tooLong->removeValueForProperty(QStringLiteral("clientId"));
    const QString second =
        TLKMeasurementURLQuery::queryForActivity(tooLong, table, [&codes](const Error &error, bool *stop) {
            codes << error.code;
            *stop = false;
        });
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(codes, (QList<int>{-103, -103}));

    // The same query object may be asked again.
    auto query2 = TLKMeasurementURLQuery::create(hitOf(QStringLiteral("Event"), {}), table);
    ASSERT_NE(query2, nullptr);
    EXPECT_EQ(query2->queryWithError().value(), query2->queryWithError().value());
    // create() answers a missing hit with a null object, where queryForActivity reports -100.
    EXPECT_EQ(TLKMeasurementURLQuery::create(nullptr, table), nullptr);
}

TEST_F(MeasurementURLQuery, ValuesConvertByTheirParameterType) {
    // An activity with nothing set is enough: create() refuses a null hit but not an empty one,
    // and the conversion is given its value and parameter directly.
    auto query = TLKMeasurementURLQuery::create(TLKActivity::create(), table);
    ASSERT_NE(query, nullptr);
    // The defaults mean no restriction and no fallback: an empty list of supported values lets
    // each value through without a log line, and an invalid default leaves a missing value without
    // text.
    const auto parameter = [](const char *type, QVariantList values = {}, QVariant defaultValue = {}) {
        auto p = std::make_shared<TLKMeasurementParameter>();
        p->setName(QStringLiteral("p"));
        p->setType(QString::fromLatin1(type));
        p->setSupportedValues(values);
        p->setDefaultValue(defaultValue);
        return p;
    };
    const QVariant none;
    // Integers from text use the leading number: " -7x" skips the blank and gives -7, "abc" has no
    // digits and gives 0. Fractions are cut toward zero, so -3.9 gives -3. A value outside the
    // supported ones is logged as an error and still sent.
    const struct {
        const char *name;
        std::shared_ptr<TLKMeasurementParameter> parameter;
        QVariant value;
        QString expected; // null: no text
        const char *line; // a line written, if any
    } cases[] = {
        {"text", parameter("text"), "x", "x", nullptr},
        {"text of a number", parameter("text"), 0.5, "0.5", nullptr},
        {"text of an integer", parameter("text"), 1, "1", nullptr},
        {"text of a URL", parameter("text"), QUrl("http://x/"), QString(),
         "<WARNING> [TLKMeasurementURLQuery(0x"},
        {"bool YES", parameter("bool"), "YES", "1", nullptr},
        {"bool no", parameter("bool"), "no", "0", nullptr},
        {"bool 2", parameter("bool"), 2, "1", nullptr},
        {"bool of a list", parameter("bool"), QVariantList{}, QString(),
         "Unsupported value class {class: QVariantList, param: p}"},
        {"int 42abc", parameter("int"), "42abc", "42", nullptr},
        {"int 3.9", parameter("int"), 3.9, "3", nullptr},
        {"int -3.9", parameter("int"), -3.9, "-3", nullptr},
        {"int abc", parameter("int"), "abc", "0", nullptr},
        {"int -7x", parameter("int"), " -7x", "-7", nullptr},
        {"currency has no conversion", parameter("currency"), 5, QString(),
         "Unexpected parameter type {param: p, type: currency}"},
        {"missing takes the default", parameter("text", {}, 1), none, "1", "Use default value {param: p}"},
        {"missing without default", parameter("text"), none, QString(), "Use default value {param: p}"},
        {"value outside the allowed ones is sent", parameter("text", {"start", "end"}), "middle", "middle",
         "<ERROR> [TLKMeasurementURLQuery(0x"},
        {"allowed value", parameter("text", {"start", "end"}), "end", "end", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        const QString text = query->stringValueForPropertyValue(c.value, *c.parameter);
        // Qt treats a null string and an empty one as equal, so the comparison of texts alone
        // could not tell "no text" from an empty text.
        EXPECT_EQ(text.isNull(), c.expected.isNull());
        EXPECT_EQ(text, c.expected);
        if (c.line) {
            // Some expected lines break off after "(0x", because the hexadecimal figure that
            // follows cannot be known beforehand.
            EXPECT_EQ(log->linesContaining(QString::fromUtf8(c.line)).size(), 1) << log->lines().size();
        } else {
            // A conversion without an expected line must be entirely silent, so a stray warning
            // fails the case too.
            EXPECT_TRUE(log->lines().isEmpty());
        }
    }
}

} // namespace
} // namespace pravon
