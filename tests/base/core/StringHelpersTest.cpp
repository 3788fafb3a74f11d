/*
 * Checks string helpers and an image lookup by what they return: unescaped text, bold ranges, hex
 * coding, URL variants, formatter verdicts and images. The unescaping cases run as a parameterised
 * suite, so a failing case appears under its own name, while the other tests loop over local
 * tables or assert directly. The hex functions can refuse input, and a refusal tests as false,
 * which keeps it apart from a valid but empty result. The formatter tests go through a small
 * subclass that overrides the two checks for partly typed text.
 */
#include "base/core/TVKBonjourPrinting1284DeviceID.h"
#include "base/core/TVKFallbackURLs.h"
#include "base/images/TVKImageNamed.h"
#include "base/core/TVKStringFormatter.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::TVKBonjourPrinting1284DeviceID;

namespace {

struct UnescapeCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char *name;
    QString input;
    QString expected;
};

class UnescapeTest : public ::testing::TestWithParam<UnescapeCase> {};

// Percent escapes are decoded before entities: "%26amp;" first becomes "&amp;" and then "&". When
// the percent decoding fails, the text stays as it was but its entities are still replaced.
TEST_P(UnescapeTest, RemovesPercentEscapesAndEntities) {
    EXPECT_EQ(com_qz_tarvik_stringByUnescapingHTMLSymbols(GetParam().input), GetParam().expected);
}

// A numeric reference outside Unicode, to a surrogate or to zero gives one U+FFFD, while malformed
// references stay as typed. 128512 is 0x1F600, so the decimal and hex astral cases expect the same
// character, which takes two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnescapeTest,
    ::testing::Values(
        UnescapeCase{"amp", "a &amp; b", "a & b"},
        UnescapeCase{"table", "&nbsp;&apos;&quot;&lt;&gt;", " '\"<>"},
        UnescapeCase{"decimal", "&#65;", "A"},
        UnescapeCase{"hex_lower_x", "&#x42;", "B"},
        UnescapeCase{"upper_X_is_not_hex", "&#X42;", "&#X42;"},
        UnescapeCase{"unknown_entity_kept", "a &copy; b & c", "a &copy; b & c"},
        UnescapeCase{"missing_semicolon_at_end", "x &#65", "x &#65"},
        UnescapeCase{"no_digits", "&#;", "&#;"},
        UnescapeCase{"astral_decimal", "&#128512;", QString::fromUtf8("\xF0\x9F\x98\x80")},
        UnescapeCase{"astral_hex", "&#x1F600;!", QString::fromUtf8("\xF0\x9F\x98\x80!")},
        UnescapeCase{"beyond_unicode", "&#x110000;", QString(QChar(0xFFFD))},
        UnescapeCase{"huge_number", "&#99999999999999999999;", QString(QChar(0xFFFD))},
        UnescapeCase{"surrogate", "&#xD800;", QString(QChar(0xFFFD))},
        UnescapeCase{"zero", "&#0;", QString(QChar(0xFFFD))},
        UnescapeCase{"percent_utf8", "caf%C3%A9 &amp; %3Cb%3E", QString::fromUtf8("caf\xC3\xA9 & <b>")},
        UnescapeCase{"percent_then_entity", "%26amp;", "&"},
        UnescapeCase{"bad_percent_keeps_text", "100% &amp; more", "100% & more"},
        UnescapeCase{"non_utf8_percent_keeps_text", "%FF&lt;", "%FF<"},
        UnescapeCase{"ampersand_at_end", "a&", "a&"}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST(BoldMarkerTest, SplitsTextAndBoldRanges) {
    struct Case {
        QString input;
        QString plain;
        QList<TVKTextRange> bold;
    };
    // A range is a start and a length in the plain text, with the markers gone: "Press " has 6
    // characters and "Continue" 8, hence {6, 8}. Markers do not nest: a second <b> stays as text
    // and the first </b> closes the range, so "a <b>b" is bold with length 6. An unclosed marker
    // runs to the end.
    const Case cases[] = {
        {"Press <b>Continue</b> now", "Press Continue now", {{6, 8}}},
        {"no markers", "no markers", {}},
        {"open <b>to the end", "open to the end", {{5, 10}}},
        {"<b>a <b>b</b> c</b>", "a <b>b c</b>", {{0, 6}}},
        {"x </b> y", "x </b> y", {}},
        {"<B>upper</B>", "<B>upper</B>", {}},
        {"<b>1</b><b>2</b>", "12", {{0, 1}, {1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const TVKBoldMarkedText result = com_qz_tarvik_boldMarkedText(c.input);
        EXPECT_EQ(result.string, c.plain);
        EXPECT_EQ(result.boldRanges, c.bold);
    }
}

TEST(HexCodingTest, EncodesAndDecodes) {
    EXPECT_EQ(com_qz_tarvik_hexBinaryEncodedString(QString::fromUtf8("A\xC3\xA9")), QString("41C3A9"));
    EXPECT_EQ(com_qz_tarvik_hexBinaryEncodedString(QString()), QString(""));
    // A lone surrogate has no UTF-8 form, so there are no bytes to encode and the result is
    // absent.
    EXPECT_FALSE(com_qz_tarvik_hexBinaryEncodedString(QString(QChar(0xD800))));

    EXPECT_EQ(com_qz_tarvik_hexBinaryDecodedData("41c3A9"), QByteArray("A\xC3\xA9"));
    EXPECT_EQ(com_qz_tarvik_hexBinaryDecodedData(""), QByteArray());
    // Empty input succeeds with an empty array; it is not a refusal.
    EXPECT_TRUE(com_qz_tarvik_hexBinaryDecodedData("")->isEmpty());
    for (const char *bad : {"4", "4G", "41 ", "0x41"})
        EXPECT_FALSE(com_qz_tarvik_hexBinaryDecodedData(QString::fromLatin1(bad))) << bad;
    // Two UTF-16 units, so the length is even and only the non-hex character can cause the
    // refusal.
    EXPECT_FALSE(com_qz_tarvik_hexBinaryDecodedData(QString::fromUtf8("4\xC3\xA9")));

    EXPECT_EQ(com_qz_tarvik_hexBinaryDecodedString("41C3A9"), QString::fromUtf8("A\xC3\xA9"));
    EXPECT_FALSE(com_qz_tarvik_hexBinaryDecodedString("C3"));  // a cut UTF-8 sequence
    // The hex digits are valid, but the byte FF never occurs in UTF-8, so the step from bytes to
    // text refuses.
    EXPECT_FALSE(com_qz_tarvik_hexBinaryDecodedString("FF41"));
}

TEST(FallbackURLsTest, ExpandsSchemes) {
    const QStringList schemes = TVKFallbackURLs::supportedFallbackSchemes();
    EXPECT_EQ(schemes, (QStringList{"HTTPS", "HTTP", "FTP"}));

    const QUrl https("https://example.test/pkg/a.deb?x=1");
    const QList<QUrl> variants = TVKFallbackURLs::URLsByUsingFallbackSchemes(https, schemes);
    ASSERT_EQ(variants.size(), 3);
    // The variants follow the order of the scheme list, and only the scheme differs; host, path
    // and query are carried over. The URL's own https matches "HTTPS" in the list, so it is not
    // added a second time.
    EXPECT_EQ(variants[0], QUrl("https://example.test/pkg/a.deb?x=1"));
    EXPECT_EQ(variants[1], QUrl("http://example.test/pkg/a.deb?x=1"));
    EXPECT_EQ(variants[2], QUrl("ftp://example.test/pkg/a.deb?x=1"));

    // ftps is not in the list, so the original URL is appended after the three variants, which
    // makes four.
    const QUrl ftps("ftps://example.test/a");
    const QList<QUrl> withOwn = TVKFallbackURLs::URLsByUsingFallbackSchemes(ftps, schemes);
    ASSERT_EQ(withOwn.size(), 4);
    EXPECT_EQ(withOwn.last(), ftps);

    EXPECT_EQ(TVKFallbackURLs::URLsByUsingFallbackSchemes(https, {}), QList<QUrl>{https});
    // A mailto URL is not expanded and comes back alone, just as any URL here does with an empty
    // scheme list.
    const QUrl mail("mailto:someone@example.test");
    EXPECT_EQ(TVKFallbackURLs::URLsByUsingFallbackSchemes(mail, schemes), QList<QUrl>{mail});
}

// Overriding the one-argument isPartialStringValid would hide the base overload that takes a
// QVariant and two output strings; the using-declaration keeps that overload callable on this
// type.
class DigitsOnlyFormatter : public TVKStringFormatter {
public:
    using TVKStringFormatter::isPartialStringValid;
    // An empty string passes here because the loop finds nothing to reject; isPartialStringValid
    // adds the check that refuses it.
    bool isPartialStringValidForDisplay(const QString &s) const override {
        for (QChar c : s)
            if (!c.isDigit())
                return false;
        return true;
    }
    bool isPartialStringValid(const QString &s) const override { return !s.isEmpty() && isPartialStringValidForDisplay(s); }
};

TEST(StringFormatterTest, StringsOnly) {
    DigitsOnlyFormatter f;
    EXPECT_EQ(f.stringForObjectValue(QString("12")), QString("12"));
    // A number is refused, not converted to its text.
    EXPECT_FALSE(f.stringForObjectValue(12));
    QVariant out;
    EXPECT_TRUE(f.getObjectValue(&out, QString("34")));
    EXPECT_EQ(out, QVariant(QString("34")));
    EXPECT_FALSE(f.getObjectValue(&out, 5));
    // Marker values that show the check leaves both outputs alone, even when it refuses the text.
    QString replacement = "untouched", error = "untouched";
    EXPECT_TRUE(f.isPartialStringValid(QVariant(QString("12")), &replacement, &error));
    EXPECT_FALSE(f.isPartialStringValid(QVariant(QString("1a")), &replacement, &error));
    EXPECT_FALSE(f.isPartialStringValid(QVariant(7), &replacement, &error));
    EXPECT_EQ(replacement, "untouched");
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(TVKStringFormatter::hexDigits(), "0123456789ABCDEFabcdef");
    // From the blank (0x20) to the tilde (0x7E): 126 - 32 + 1 = 95.
    EXPECT_EQ(TVKStringFormatter::printableCharacters().size(), 95);
    EXPECT_EQ(TVKStringFormatter::printableCharacters().front(), QChar(' '));
    EXPECT_EQ(TVKStringFormatter::printableCharacters().back(), QChar('~'));
}

TEST(ImageNamedTest, EmptyNameGivesNoImage) {
    EXPECT_TRUE(TVKImageNamed(QString()).isNull());
    EXPECT_TRUE(TVKImageNamed(QStringLiteral("no-such-image-anywhere")).isNull());
}

} // namespace
