// What the text-field formatters let stand in a field and what they accept as complete; the WPA
// pass phrase's refusals in the user's language.
#include "netconfig/wifi/TVKBonjourNameStringFormatter.h"
#include "netconfig/wifi/TVKHostSearchFieldFormatter.h"
#include "netconfig/wifi/TVKSSIDFormatter.h"
#include "netconfig/wifi/TVKWEPPassphraseFormatter.h"
#include "netconfig/wifi/TVKWPAPassphraseFormatter.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// Marks every text it is asked for, so that a text shown untranslated stands out.
class MarkingTranslator : public QTranslator {
public:
    // The context, the disambiguation and the plural number are ignored, so the mark appears
    // whichever context a text was looked up in. The source text is kept behind the mark for
    // readable failures.
    QString translate(const char *, const char *source, const char *, int) const override {
        return QStringLiteral("[xx] ") + QString::fromUtf8(source);
    }
    // A `QTranslator` that has loaded no file reports itself as empty, and `installTranslator`
    // returns false for an empty one. Without this override the assertion in the test would fail.
    bool isEmpty() const override { return false; }
};

} // namespace

// Every refusal of a WPA pass phrase reaches the user through the translations, the raw key's
// too (it is also what the device's write refuses a raw key with).
TEST(FormattersTest, WPARefusalsAreTranslated) {
    MarkingTranslator translator;
    // The translator has to be in place before the refusals are asked for, because a text is
    // translated at the moment it is looked up.
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const TVKWPAPassphraseFormatter wpa;
    const QString hex64 = QString(QStringLiteral("0123456789abcdef")).repeated(4);
    // The refusals are computed while the table is filled, so they are finished texts by the time
    // the translator is removed. The first two rows reach the raw key's message by different
    // calls, one on the object and one static.
    const struct {
        const char *name;
        std::optional<QString> refusal;
    } cases[] = {
        {"a raw key of 64 hexadecimal digits", wpa.refusalDescription(hex64)},
        {"a raw key, as an error description", TVKWPAPassphraseFormatter::errorDescriptionForString(hex64)},
        {"too long", wpa.refusalDescription(QString(65, QLatin1Char('z')))},
        {"not printable", wpa.refusalDescription(QString::fromUtf8("pass\xc3\xa9word"))},
    };
    // Removal comes before the assertions, as a failing one leaves the test at once and would skip
    // it.
    QCoreApplication::removeTranslator(&translator);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.refusal.has_value());
        EXPECT_TRUE(c.refusal->startsWith(QStringLiteral("[xx] "))) << c.refusal->toStdString();
    }
}

// Each formatter answers two questions: may this text stand in the field while it is typed, and is
// it a finished value. No row is complete without also being allowed to stand.
TEST(FormattersTest, AcceptRefuseTable) {
    const TVKSSIDFormatter ssid;
    const TVKWEPPassphraseFormatter wep;
    const TVKWPAPassphraseFormatter wpa;
    const TVKBonjourNameStringFormatter bonjour(63);
    struct Case {
        const char *name;
        // The formatter is held by reference to the base class, so one table can drive four
        // different kinds. The objects above must outlive the table.
        const TVKStringFormatter &formatter;
        QString text;
        bool display;
        bool complete;
    };
    const QString hex64 = QString(QStringLiteral("0123456789abcdef")).repeated(4);
    // SSID and Bonjour limits count UTF-8 bytes, not characters. Eleven characters of three bytes
    // make 33, over the 32 of an SSID, and 32 characters of two bytes make 64, over the 63 given
    // to the Bonjour formatter. WEP is complete with 5 or 13 printable characters, or 10 or 26
    // hexadecimal digits. A WPA pass phrase is complete from 8 to 63 characters; 64 may still
    // stand in the field.
    const Case cases[] = {
        {"SSID 32 ASCII", ssid, QString(32, QLatin1Char('a')), true, true},
        {"SSID 11 three-byte characters", ssid, QString(11, QChar(0x20AC)), false, false},
        {"SSID empty", ssid, QString(), true, false},
        {"WEP 10 hex", wep, QStringLiteral("0123456789"), true, true},
        {"WEP 10 not hex", wep, QStringLiteral("012345678g"), true, false},
        {"WEP 5 text", wep, QStringLiteral("ab de"), true, true},
        {"WEP 13 text", wep, QStringLiteral("abcdefghijklm"), true, true},
        {"WEP 26 hex", wep, QString(26, QLatin1Char('F')), true, true},
        {"WEP 6", wep, QStringLiteral("abcdef"), true, false},
        {"WEP 27", wep, QString(27, QLatin1Char('a')), false, false},
        {"WEP not printable", wep, QStringLiteral("ab\tde"), false, false},
        {"WPA 7", wpa, QStringLiteral("1234567"), true, false},
        {"WPA 8", wpa, QStringLiteral("12345678"), true, true},
        {"WPA 63", wpa, QString(63, QLatin1Char('z')), true, true},
        {"WPA 64 hex (a raw key: typed, never complete)", wpa, hex64, true, false},
        {"WPA 64 not hex", wpa, QString(64, QLatin1Char('z')), true, false},
        {"WPA 65", wpa, hex64 + QLatin1Char('0'), false, false},
        {"WPA non-ASCII", wpa, QString::fromUtf8("pass\xc3\xa9word"), false, false},
        {"Bonjour blanks only", bonjour, QStringLiteral("   "), true, false},
        {"Bonjour 63 bytes", bonjour, QString(63, QLatin1Char('n')), true, true},
        {"Bonjour 64 bytes", bonjour, QString(32, QChar(0xE9)), false, false},
        {"Bonjour empty", bonjour, QString(), true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.formatter.isPartialStringValidForDisplay(c.text), c.display) << c.name;
        EXPECT_EQ(c.formatter.isPartialStringValid(c.text), c.complete) << c.name;
    }
    EXPECT_TRUE(TVKWPAPassphraseFormatter::isRawKey(hex64));
    // One digit fewer is no raw key but a pass phrase of the longest permitted length, so it gets
    // no error description either.
    EXPECT_FALSE(TVKWPAPassphraseFormatter::isRawKey(hex64.left(63)));
    EXPECT_TRUE(TVKWPAPassphraseFormatter::errorDescriptionForString(hex64).has_value());
    EXPECT_FALSE(TVKWPAPassphraseFormatter::errorDescriptionForString(hex64.left(63)).has_value());
}

TEST(FormattersTest, HostSearchField) {
    using Range = TVKHostSearchFieldFormatter::Range;
    const TVKHostSearchFieldFormatter formatter;
    const QString long300(300, QLatin1Char('h'));
    struct Case {
        const char *name;
        QString original;
        Range originalSelection;
        QString proposed;
        Range proposedSelection;
        bool accepted;
        qsizetype offeredLength; // length of the text left in the field
        qsizetype selectionLocation;
    };
    // The limit is 255 characters. Pasting 300 behind "abc" proposes 303, and the text is cut to
    // 255. An insertion in the middle proposes 2 + 300 + 4 = 306 and is refused with the text left
    // at 306. In all refused rows the cursor ends at 255.
    const Case cases[] = {
        {"within the limit", "printer", {7, 0}, "printer.local", {13, 0}, true, 13, 13},
        {"paste at the end of a short text", "abc", {3, 0}, "abc" + long300, {303, 0}, false, 255, 255},
        {"paste over a selection at the end",
         QString(255, 'a'),
         {250, 5},
         QString(250, 'a') + long300,
         {550, 0},
         false,
         255,
         255},
        {"typing at the end of a full text",
         QString(255, 'a'),
         {255, 0},
         QString(256, 'a'),
         {256, 0},
         false,
         256,
         255},
        {"insertion in the middle", "abcdef", {2, 0}, "ab" + long300 + "cdef", {302, 0}, false, 306, 255},
    };
    for (const Case &c : cases) {
        // The formatter may rewrite text and selection through the pointers, so each row works on
        // copies.
        QString text = c.proposed;
        Range selection = c.proposedSelection;
        EXPECT_EQ(formatter.isPartialStringValid(&text, &selection, c.original, c.originalSelection),
                  c.accepted)
            << c.name;
        EXPECT_EQ(text.size(), c.offeredLength) << c.name;
        EXPECT_EQ(selection.location, c.selectionLocation) << c.name;
        // After a refusal the selection must be a bare cursor with nothing selected.
        if (!c.accepted) {
            EXPECT_EQ(selection.length, 0) << c.name;
        }
    }
    QVariant value;
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("host")));
    EXPECT_EQ(value.toString(), QStringLiteral("host"));
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("x")), QStringLiteral("x"));
    // A number is not converted to "42": a value that is not a string has no text here.
    EXPECT_FALSE(formatter.stringForObjectValue(42));
}
