// Bold markers as attributed text: the plain text in the regular font and text colour, the marked
// ranges in the bold font, with the control kit's defaults for what is not given.
#include "controls/TVKBoldMarkerText.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"

#include <QTextDocument>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// One character per position: 'B' bold, 'r' regular.
QString boldPattern(const TVKAttributedString &text, const QFont &bold) {
    QString pattern;
    for (qsizetype i = 0; i < text.string.size(); ++i)
        pattern += text.formatAt(i).font() == bold ? QLatin1Char('B') : QLatin1Char('r');
    return pattern;
}

TEST(BoldMarkerText, MarkedWordsAreBoldAndTheRestRegularWithTheDefaults) {
    const QFont &regular = TVKFontsCollection::sharedCollection().descriptionRegularFont();
    const QFont &bold = TVKFontsCollection::sharedCollection().descriptionBoldFont();
    ASSERT_NE(regular, bold);
    const struct {
        const char *text, *plain, *pattern;
    } rows[] = {
        {"Press <b>OK</b> now", "Press OK now", "rrrrrrBBrrrr"},
        {"no markers", "no markers", "rrrrrrrrrr"},
        {"<b>all", "all", "BBB"},                 // no closing marker: the rest is bold
        {"a<b>b<b>c</b>d", "ab<b>cd", "rBBBBBr"}, // a marker inside bold text stays
        {"x</b>y", "x</b>y", "rrrrrr"},           // a closing marker outside bold text stays
        {"<B>up</B>", "<B>up</B>", "rrrrrrrrr"},  // only the lower-case markers count
        {"", "", ""},
    };
    for (const auto &row : rows) {
        const TVKAttributedString text =
            com_qz_tarvik_descriptionBySubstitutingBoldMarker(QString::fromUtf8(row.text));
        EXPECT_EQ(text.string, QString::fromUtf8(row.plain)) << row.text;
        EXPECT_EQ(boldPattern(text, bold), QString::fromUtf8(row.pattern)) << row.text;
        for (qsizetype i = 0; i < text.string.size(); ++i)
            EXPECT_EQ(text.formatAt(i).foreground().color(),
                      TVKControlColorsCollection::sharedCollection().primaryTextColor())
                << row.text;
    }
}

TEST(BoldMarkerText, GivenFontsAndColourReplaceTheDefaultsAndReachADocument) {
    QFont regular(QStringLiteral("Serif"), 11);
    QFont bold(QStringLiteral("Serif"), 13);
    bold.setBold(true);
    const QColor red(Qt::red);
    const TVKAttributedString text =
        com_qz_tarvik_stringBySubstitutingBoldMarker(QStringLiteral("a <b>bc</b> d"), regular, bold, red);
    EXPECT_EQ(text.string, QStringLiteral("a bc d"));
    EXPECT_EQ(boldPattern(text, bold), QStringLiteral("rrBBrr"));
    EXPECT_EQ(text.formatAt(0).font(), regular);
    EXPECT_EQ(text.formatAt(3).foreground().color(), red);

    QTextDocument document;
    text.applyTo(document);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("a bc d"));
    QTextCursor cursor(&document);
    cursor.setPosition(3); // the format of the character before the cursor: 'b'
    EXPECT_EQ(cursor.charFormat().font().pointSize(), 13);
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().font().pointSize(), 11);
    EXPECT_EQ(cursor.charFormat().foreground().color(), red);
}

} // namespace
