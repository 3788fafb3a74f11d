/*
 * Checks the loose conversions of TLKValueForms: a QVariant read as boolean, integer, double or
 * text, and the written forms of sizes and nested values. Three of the five tests walk a table of
 * inputs and expected results, so a new case is one more row there. The other two cover the clock
 * value and the nested description, and no state passes between tests.
 */
#include "analytics/kit/TLKValueForms.h"

#include <QDateTime>
#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

namespace pravon {
namespace {

using namespace TLKValueForms;

// Texts count by their leading number, so "42abc" gives 42, and "1e3x" gives integer 1 but double
// 1000, since only the double reading accepts an exponent. "YES" is true although both its numbers
// are 0, while "000" is false. Numbers out of range end at the nearest int64 limit.
TEST(ValueForms, BooleanIntegerAndDoubleValuesOfNumbersAndTexts) {
    const struct {
        QVariant value;
        bool boolean;
        std::int64_t integer;
        double real;
    } cases[] = {
        {QVariant(true), true, 1, 1},
        {QVariant(false), false, 0, 0},
        {QVariant(qint64(42)), true, 42, 42},
        {QVariant(2.75), true, 2, 2.75},
        {QVariant(-2.75), true, -2, -2.75},
        {QVariant(QStringLiteral("42abc")), true, 42, 42},
        {QVariant(QStringLiteral("  -17 apples")), true, -17, -17},
        {QVariant(QStringLiteral("2.25")), true, 2, 2.25},
        {QVariant(QStringLiteral("YES")), true, 0, 0},
        {QVariant(QStringLiteral("true")), true, 0, 0},
        {QVariant(QStringLiteral("no")), false, 0, 0},
        {QVariant(QStringLiteral("000")), false, 0, 0},
        {QVariant(QStringLiteral("007")), true, 7, 7},
        {QVariant(QStringLiteral("")), false, 0, 0},
        {QVariant(QStringLiteral("abc")), false, 0, 0},
        {QVariant(QStringLiteral("1e3x")), true, 1, 1000},
        {QVariant(QStringLiteral("99999999999999999999")), true, std::numeric_limits<std::int64_t>::max(),
         1e20},
        {QVariant(QStringLiteral("-99999999999999999999")), true, std::numeric_limits<std::int64_t>::min(),
         -1e20},
        {QVariant(1e30), true, std::numeric_limits<std::int64_t>::max(), 1e30},
        {QVariant(QUrl(QStringLiteral("http://x/"))), false, 0, 0},
        {QVariant(), false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value).toStdString());
        EXPECT_EQ(boolValue(c.value), c.boolean);
        EXPECT_EQ(integerValue(c.value), c.integer);
        EXPECT_DOUBLE_EQ(doubleValue(c.value), c.real);
    }
    // 99999999999 fits in 64 bits but not in 32, so this shows intValue clamping to 2147483647
    // rather than cutting off the high bits.
    EXPECT_EQ(intValue(QVariant(QStringLiteral("99999999999"))), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(intValue(QVariant(QStringLiteral("32"))), 32);
}

TEST(ValueForms, NumberTextIsShortestRoundTrip) {
    const struct {
        QVariant number;
        const char *text;
    } cases[] = {
        {QVariant(1.5), "1.5"},
        {QVariant(0.1), "0.1"},
        {QVariant(100.0), "100"},
        {QVariant(-0.25), "-0.25"},
        {QVariant(qint64(-7)), "-7"},
        {QVariant(true), "1"},
        {QVariant(1.0 / 3), "0.3333333333333333"},
        {QVariant(1e-7), "1e-07"},
        {QVariant(quint64(18446744073709551615ull)), "18446744073709551615"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numberText(c.number), QString::fromLatin1(c.text)) << c.text;
    // Reading the text back must give exactly the same double, so the comparison has no tolerance.
    // The last two values are the smallest and largest positive finite doubles.
    for (double d : {0.1, 1.0 / 3, 123456.789, 5e-324, 1.7976931348623157e308})
        EXPECT_EQ(numberText(d).toDouble(), d);
}

TEST(ValueForms, SizesWriteAndReadBraceForm) {
    EXPECT_EQ(stringFromSize(QSizeF(1440, 900)), QStringLiteral("{1440, 900}"));
    EXPECT_EQ(stringFromSize(QSizeF(1440.9, 900.2)), QStringLiteral("{1440.9, 900.2}"));
    // A missing second number reads as 0, so "{7}" is 7 by 0. Text without numbers gives 0 by 0,
    // not the invalid -1 by -1 of a default QSizeF.
    const struct {
        const char *text;
        QSizeF size;
    } cases[] = {
        {"{1440, 900}", QSizeF(1440, 900)}, {"{1440.9, 900.2}", QSizeF(1440.9, 900.2)},
        {"{-3, 4.5}", QSizeF(-3, 4.5)},     {"{7}", QSizeF(7, 0)},
        {"garbage", QSizeF(0, 0)},          {"", QSizeF(0, 0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sizeFromString(QString::fromLatin1(c.text)), c.size) << c.text;
}

TEST(ValueForms, ReferenceTimestampCountsFrom2001) {
    const double expected = double(QDateTime::currentSecsSinceEpoch() -
                                   QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    EXPECT_NEAR(referenceTimestampNow(), expected, 60);
}

TEST(ValueForms, DescriptionOfNestedValues) {
    // QVariantMap keeps its keys sorted, which makes the order of the expected text certain.
    QVariantMap map;
    map.insert(QStringLiteral("a"), 1.5);
    map.insert(QStringLiteral("b"), QVariantList{QStringLiteral("x"), qint64(2)});
    EXPECT_EQ(describe(map), QStringLiteral("{a = 1.5; b = (x, 2);}"));
    EXPECT_EQ(describe(QVariant()), QStringLiteral("(null)"));
}

} // namespace
} // namespace pravon
