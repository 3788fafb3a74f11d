/*
 * Checks that the shared colour and font collections answer the same objects on repeated calls,
 * that a colour collection reads its entries from the provider its virtual provider() answers,
 * that grey levels can be told from RGB colours, and that fonts resolve to a family. Identity is
 * compared by address and value by ==, because two entries may be equal and still be separate
 * objects. The tests only read from the shared collections, so they do not depend on each other's
 * order.
 */
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"

#include <QFontInfo>
#include <gtest/gtest.h>

using namespace pravon;

TEST(ColorsAndFonts, SharedTablesAnswerOneObjectPerEntry) {
    auto &colors = TVKControlColorsCollection::sharedCollection();
    EXPECT_EQ(&colors, &TVKControlColorsCollection::sharedCollection());
    EXPECT_EQ(&colors.linkTextColor(), &colors.linkTextColor());
    // Equal values, distinct objects.
    EXPECT_EQ(colors.borderHoverColor(), colors.borderHighlightedColor());
    EXPECT_NE(&colors.borderHoverColor(), &colors.borderHighlightedColor());

    auto &fonts = TVKFontsCollection::sharedCollection();
    EXPECT_EQ(&fonts, &TVKFontsCollection::sharedCollection());
    // Here sharing is expected, unlike the two equal colours above: giving either entry its own
    // QFont fails this line even if the fonts compare equal.
    EXPECT_EQ(&fonts.contolTitleFont(), &fonts.descriptionRegularFont());
    EXPECT_NE(&fonts.navigationButtonsFont(), &fonts.descriptionRegularFont());
}

// A collection subclass that installs another provider answers every entry from it.
TEST(ColorsAndFonts, ACollectionAnswersFromTheProviderItInstalls) {
    // The subclass overrides provider() alone, so the address checks below hold only if the
    // inherited accessors go through that virtual call.
    struct OwnProvider : TVKControlColorsCollection {
        TVKControlColorsProvider own;
        const TVKControlColorsProvider &provider() const override { return own; }
    } collection;
    auto &shared = TVKControlColorsCollection::sharedCollection();
    EXPECT_EQ(&collection.linkTextColor(), &collection.own.linkTextColor());
    EXPECT_EQ(&collection.primaryTextColor(), &collection.own.primaryTextColor());
    EXPECT_NE(&collection.linkTextColor(), &shared.linkTextColor());
    EXPECT_EQ(collection.linkTextColor(), shared.linkTextColor());
}

// Grey-level entries and RGB entries stay distinguishable even where their components agree.
TEST(ColorsAndFonts, GreyLevelsStayDistinguishableFromEqualRGB) {
    auto &c = TVKControlColorsCollection::sharedCollection();
    EXPECT_TRUE(TVKControlColorsProvider::isWhiteLevel(c.secondaryTextColor()));
    EXPECT_FALSE(TVKControlColorsProvider::isWhiteLevel(c.popupDisabledTextColor()));
    const QColor grey = c.popupDisabledTextColor().toRgb();
    ASSERT_EQ(grey.red(), grey.green());
    ASSERT_EQ(grey.green(), grey.blue());
    EXPECT_FALSE(TVKControlColorsProvider::isWhiteLevel(grey));
    // Same brightness, but stored as HSV with hue -1 (achromatic) and saturation 0: the answer
    // follows how the colour is stored, not its red, green and blue.
    EXPECT_TRUE(TVKControlColorsProvider::isWhiteLevel(QColor::fromHsvF(-1, 0.0, grey.valueF(), 1.0)));
}

// Without the interface family installed, a real system font stands in for every entry.
TEST(ColorsAndFonts, FontsAlwaysResolveToAnInstalledFamily) {
    auto &f = TVKFontsCollection::sharedCollection();
    for (const QFont &font : {f.headerFont(), f.descriptionRegularFont(), f.descriptionBoldFont(),
                              f.footnoteFont(), f.smallInlineLinkFont(), f.navigationButtonsFont()})
        EXPECT_FALSE(QFontInfo(font).family().isEmpty()) << font.family().toStdString();
}
