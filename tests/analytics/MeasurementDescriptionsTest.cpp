/*
 * Pins the built-in tables that map activity properties to measurement parameters, and the
 * conversions applied to property values on the way. The parameter tests check the table's
 * contents and feed single rows to the reader, comparing the resulting type, default, length and
 * optional flag. The description tests go from a property name to its description, from there to
 * its parameter, and run transformedValue on sample inputs. Rejected input is checked through the
 * recorded warnings, so the table-driven loops clear the log before each case.
 */
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKMeasurementActivityDescription.h"
#include "analytics/kit/TLKMeasurementParameter.h"
#include "tests/analytics/RecordingKitLogger.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace pravon {
namespace {

class MeasurementParameters : public ::testing::Test {
protected:
    test::ScopedRecordingKitLogger log;
};

TEST_F(MeasurementParameters, BuiltInTableIsFreshOnEveryCall) {
    const TLKMeasurementParameters first = TLKMeasurementParameter::supportedParameters();
    const TLKMeasurementParameters second = TLKMeasurementParameter::supportedParameters();
    ASSERT_EQ(first.size(), 57);
    // Must hold before the loop, which dereferences second's entry for every name in first.
    ASSERT_EQ(second.keys(), first.keys());
    for (const QString &name : first.keys()) {
        SCOPED_TRACE(name.toStdString());
        // Compares the pointers: each call makes its own parameter objects, while their type and
        // length agree.
        EXPECT_NE(first.value(name), second.value(name));
        EXPECT_EQ(first.value(name)->type(), second.value(name)->type());
        EXPECT_EQ(first.value(name)->maxLength(), second.value(name)->maxLength());
    }
    // Defaults keep their kinds: "v" the integer 1 although it is text, "exf" a boolean.
    EXPECT_EQ(first.value("v")->defaultValue().typeId(), QMetaType::Int);
    EXPECT_EQ(first.value("v")->defaultValue().toInt(), 1);
    EXPECT_EQ(first.value("v")->type(), TLKMeasurementParameter::TextType);
    EXPECT_EQ(first.value("de")->defaultValue(), QVariant(QStringLiteral("UTF-8")));
    EXPECT_EQ(first.value("exf")->defaultValue(), QVariant(true));
    EXPECT_FALSE(first.value("v")->isOptional());
    EXPECT_FALSE(first.value("cid")->isOptional());
    EXPECT_EQ(first.value("cn")->maxLength(), 100u);
    EXPECT_EQ(first.value("ev")->supportedHitTypes(), QVariantList{QStringLiteral("event")});
    // Eight hit type values are accepted, although the activity table further down describes six.
    EXPECT_EQ(first.value("t")->supportedValues().size(), 8);
    // Both reader messages, Unsupported param and Unexpected param, contain this text, so no
    // built-in row may trigger either.
    EXPECT_EQ(log->linesContaining(QStringLiteral("param {")).size(), 0);
}

TEST_F(MeasurementParameters, RowReaderTakesWhatEachKeyAccepts) {
    const QVariantList values{QStringLiteral("start"), QStringLiteral("end")};
    // Each case is one row and what the reader makes of it. Rejections differ in how they show: a
    // type of float or 3 is dropped with a warning, while a default of middle, outside start and
    // end, vanishes without one. Lengths may come as text or number, so 20 as text gives 20, but
    // -3 gives 0. A row that says nothing about optional counts as not optional, and required
    // beats optional when both are true.
    const struct {
        const char *name;
        QVariantMap row;
        QString expectedType;
        QVariant expectedDefault;
        std::uint64_t expectedMaxLength;
        bool expectedOptional;
        const char *warningKey; // nullptr: no warning
    } cases[] = {
        {"default not among the values is dropped silently",
         {{"name", "sc"}, {"type", "text"}, {"values", values}, {"default", "middle"}},
         "text",
         QVariant(),
         0,
         false,
         nullptr},
        {"default among the values",
         {{"name", "sc"}, {"values", values}, {"default", "end"}},
         QString(),
         QVariant("end"),
         0,
         false,
         nullptr},
        {"maxLength text -3", {{"name", "a"}, {"maxLength", "-3"}}, QString(), QVariant(), 0, false, nullptr},
        {"maxLength text 20",
         {{"name", "a"}, {"maxLength", "20"}},
         QString(),
         QVariant(),
         20,
         false,
         nullptr},
        {"maxLength number", {{"name", "a"}, {"maxLength", 150}}, QString(), QVariant(), 150, false, nullptr},
        {"type outside the four",
         {{"name", "a"}, {"type", "float"}},
         QString(),
         QVariant(),
         0,
         false,
         "type"},
        {"type of the wrong class", {{"name", "a"}, {"type", 3}}, QString(), QVariant(), 0, false, "type"},
        {"currency is a supported type",
         {{"name", "a"}, {"type", "currency"}},
         "currency",
         QVariant(),
         0,
         false,
         nullptr},
        {"optional and required: required wins",
         {{"name", "a"}, {"optional", true}, {"required", true}},
         QString(),
         QVariant(),
         0,
         false,
         nullptr},
        {"optional as text", {{"name", "a"}, {"optional", "YES"}}, QString(), QVariant(), 0, true, nullptr},
        {"default of the wrong class",
         {{"name", "a"}, {"default", QVariantList{}}},
         QString(),
         QVariant(),
         0,
         false,
         "default"},
        {"hitTypes not a list",
         {{"name", "a"}, {"hitTypes", "event"}},
         QString(),
         QVariant(),
         0,
         false,
         "hitTypes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        // The reader returns a parameter even when it rejects a value, so the checks below can
        // dereference it.
        const auto parameter = TLKMeasurementParameter::parameterWithDictionary(c.row);
        // Qt treats a null and an empty string as equal, so QString() in a case stands for either.
        EXPECT_EQ(parameter->type(), c.expectedType);
        EXPECT_EQ(parameter->defaultValue(), c.expectedDefault);
        EXPECT_EQ(parameter->maxLength(), c.expectedMaxLength);
        EXPECT_EQ(parameter->isOptional(), c.expectedOptional);
        const QStringList warnings = log->linesContaining(QStringLiteral("<WARNING>"));
        if (c.warningKey) {
            // ASSERT guards warnings[0]. It also leaves the whole test, so cases after a failing
            // one do not run.
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings[0].contains(QStringLiteral("Unsupported param {key: %1, value: ")
                                                 .arg(QString::fromLatin1(c.warningKey))));
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
    }
    log->clear();
    // A name that is not text leaves the name empty and logs Unexpected rather than Unsupported,
    // with the value's type name (int) as its class.
    const auto unnamed = TLKMeasurementParameter::parameterWithDictionary({{"name", 5}});
    EXPECT_TRUE(unnamed->name().isEmpty());
    EXPECT_EQ(
        log->linesContaining(QStringLiteral("Unexpected param {key: name, value: 5, class: int}")).size(), 1);

    // A later row with the same name replaces the earlier one.
    const auto table = TLKMeasurementParameter::parametersWithArray(
        {QVariantMap{{"name", "x"}, {"maxLength", 1}}, QVariantMap{{"name", "x"}, {"maxLength", 2}}});
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table.value("x")->maxLength(), 2u);
}

TEST_F(MeasurementParameters, LocalizedNamesFallBackToTheirKeys) {
    const auto tid = TLKMeasurementParameter::supportedParameters().value("tid");
    // The fallback is the lookup key itself: the parameter name plus .name or .desc.
    EXPECT_EQ(tid->localizedName(), QStringLiteral("tid.name"));
    EXPECT_EQ(tid->localizedDescription(), QStringLiteral("tid.desc"));
}

class MeasurementDescriptions : public ::testing::Test {
protected:
    QVariant transform(const char *property, const QVariant &value) {
        const auto description = properties.value(QString::fromLatin1(property));
        // EXPECT and not ASSERT: ASSERT returns without a value and does not compile in a function
        // that returns QVariant. An unknown property therefore fails the test and yields an
        // invalid variant.
        EXPECT_NE(description, nullptr) << property;
        return description ? description->transformedValue(value) : QVariant();
    }
    test::ScopedRecordingKitLogger log;
    // Declared after log, so it is built once the recorder exists and destroyed before it.
    TLKMeasurementPropertyDescriptions properties =
        TLKMeasurementActivityPropertyDescription::supportedDescriptions();
};

TEST_F(MeasurementDescriptions, TablesHoldEveryBindingAndHitType) {
    EXPECT_EQ(properties.size(), 57);
    // Two properties feed the same parameter, cd. The 57 bindings thus name at most 56 parameters,
    // and the count being equal to the parameter table's size does not mean a one-to-one match.
    EXPECT_EQ(properties.value("screenName")->parameter()->name(), QStringLiteral("cd"));
    EXPECT_EQ(properties.value("contentDescription")->parameter()->name(), QStringLiteral("cd"));
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        ASSERT_NE(it.value()->parameter(), nullptr) << it.key().toStdString();
        EXPECT_EQ(it.value()->activityProperty(), it.key());
    }

    const TLKMeasurementActivityDescriptions table =
        TLKMeasurementActivityDescription::supportedDescriptions();
    EXPECT_EQ(table.keys(), (QStringList{"AppView", "Event", "Exception", "PageView", "Social", "Timing"}));
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Collected in the order the description returns them, since the comparison below depends
        // on position.
        QStringList required;
        for (const auto &description : it.value()->requiredParameters())
            required << description->parameter()->name();
        // Social adds sn, sa and st after the four that the other hit types require.
        const QStringList expected = it.key() == QStringLiteral("Social")
                                         ? QStringList{"v", "tid", "cid", "t", "sn", "sa", "st"}
                                         : QStringList{"v", "tid", "cid", "t"};
        EXPECT_EQ(required, expected);
        EXPECT_EQ(it.value()->propertyDescriptions().size(), 57);
        EXPECT_EQ(it.value()->activityType(), it.key());
    }
    // The six share their bindings.
    EXPECT_EQ(table.value("Event")->propertyDescriptions().value("eventLabel"),
              table.value("Timing")->propertyDescriptions().value("eventLabel"));
}

TEST_F(MeasurementDescriptions, TransformsAnswerOrWarn) {
    const QVariant none;
    // Rejected input has two outcomes. The size transforms warn but hand the value back unchanged,
    // so 5 stays 5, while the other rejections here warn and answer an invalid variant. Sizes are
    // cut toward zero, so 1440.9 gives 1440, and held to the 32-bit range, so 1e12 gives
    // 2147483647. Durations go from seconds to whole milliseconds with halves rounded away from
    // zero: 0.0005 is 0.5 ms and gives 1, 0.0004 gives 0, and -0.0015 is -1.5 ms and gives -2.
    const struct {
        const char *name;
        const char *property;
        QVariant value;
        QVariant expected;
        const char *warning; // nullptr: no warning
    } cases[] = {
        {"hit type app view", "activityType", "AppView", "appview", nullptr},
        {"hit type exception", "activityType", "Exception", "exception", nullptr},
        {"hit type outside the table", "activityType", "Transaction", none,
         "Invalid activity type to hit type property value transformation."},
        {"session start", "sessionControl", "startSession", "start", nullptr},
        {"session end", "sessionControl", "endSession", "end", nullptr},
        {"session other", "sessionControl", "start", none,
         "Invalid session control to session control property value transformation."},
        {"size 1440 by 900", "screenResolution", "{1440, 900}", "1440x900", nullptr},
        {"size cut toward zero", "screenResolution", "{1440.9, 900.2}", "1440x900", nullptr},
        {"size 0 by 0 unchanged", "screenResolution", "{0, 0}", "{0, 0}",
         "Invalid screen resolution to screen resolution property transformation. {{0, 0}}"},
        {"size number unchanged", "viewportSize", 5, 5,
         "Invalid viewport size to viewport size property transformation. {5}"},
        {"size beyond 32 bits saturates", "viewportSize", "{1e12, -1e12}", "2147483647x-2147483648", nullptr},
        {"colours 24", "screenColors", 24, "24-bits", nullptr},
        {"colours text 32", "screenColors", "32", "32-bits", nullptr},
        {"colours 0", "screenColors", 0, none,
         "Invalid screen colors to screen colors property transformation. {0}"},
        {"colours -8", "screenColors", -8, none,
         "Invalid screen colors to screen colors property transformation. {-8}"},
        {"duration 1.5 s", "timingDuration", 1.5, QVariant::fromValue<qint64>(1500), nullptr},
        {"duration text 2.25 s", "pageLoadDuration", "2.25", QVariant::fromValue<qint64>(2250), nullptr},
        {"duration half a millisecond rounds up", "DNSLookupDuration", 0.0005, QVariant::fromValue<qint64>(1),
         nullptr},
        {"duration 0.0004 s", "serverResponseDuration", 0.0004, QVariant::fromValue<qint64>(0), nullptr},
        {"duration negative half away from zero", "TCPConnectDuration", -0.0015,
         QVariant::fromValue<qint64>(-2), nullptr},
        {"duration of a URL", "timingDuration", QUrl("http://x/"), none,
         "Invalid timing to timing property value transformation."},
        {"location URL", "documentLocationURL", QUrl("http://h/a b"), "http://h/a%20b", nullptr},
        {"referrer text", "documentReferrer", "anything", "anything", nullptr},
        {"referrer number", "documentReferrer", 1, none,
         "Invalid document referrer to document referrer property value transformation."},
        {"social target number", "socialActionTarget", 1, none,
         "Invalid social action target to social action target property value transformation."},
        {"IP override empty", "IPOverride", "", "", nullptr},
        {"IP override number", "IPOverride", 4, none,
         "Invalid user ip address to ip override property value transformation."},
        {"no transform", "eventLabel", 7, 7, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        // A property without a transform, such as eventLabel, returns the value as given.
        const QVariant answer = transform(c.property, c.value);
        // Validity is compared first; an expected invalid variant has no value or type left to
        // compare.
        EXPECT_EQ(answer.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(answer, c.expected) << answer.toString().toStdString();
            // QVariant equality can hold across numeric types, 1500 as int equal to 1500 as
            // qint64, so the type is checked on its own.
            EXPECT_EQ(answer.typeId(), c.expected.typeId());
        }
        const QStringList warnings = log->linesContaining(QStringLiteral("<WARNING>"));
        if (c.warning) {
            ASSERT_EQ(warnings.size(), 1);
            // Only the ending is compared, since the recorded line also holds the warning mark it
            // was found by.
            EXPECT_TRUE(warnings[0].endsWith(QString::fromUtf8(c.warning))) << warnings[0].toStdString();
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
    }
}

} // namespace
} // namespace pravon
