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
    EXPECT_EQ(&fonts.contolTitleFont(), &fonts.descriptionRegularFont());
    EXPECT_NE(&fonts.navigationButtonsFont(), &fonts.descriptionRegularFont());
}

TEST(ColorsAndFonts, ColourTableValuesAndSpaces) {
    auto &c = TVKControlColorsCollection::sharedCollection();
    struct Case {
        const char *name;
        QColor color;
        int r, g, b;
        bool whiteLevel;
    } cases[] = {
        {"backgroundBlueColor", c.backgroundBlueColor(), 0, 150, 214, false},
        {"primaryTextColor", c.primaryTextColor(), 0, 0, 0, true},
        {"secondaryTextColor", c.secondaryTextColor(), 118, 118, 118, true},
        {"disabledBackgroundColor", c.disabledBackgroundColor(), 204, 204, 204, true},
        {"errorIndicationColor", c.errorIndicationColor(), 255, 0, 0, false},
        {"linkTextColor", c.linkTextColor(), 0, 125, 186, false},
        {"popupDisabledTextColor", c.popupDisabledTextColor(), 179, 179, 179, false},
        {"popupDisabledBackgroundColor", c.popupDisabledBackgroundColor(), 229, 229, 229, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QColor rgb = k.color.toRgb();
        EXPECT_EQ(rgb.red(), k.r);
        EXPECT_EQ(rgb.green(), k.g);
        EXPECT_EQ(rgb.blue(), k.b);
        EXPECT_EQ(rgb.alpha(), 255);
        EXPECT_EQ(TVKControlColorsProvider::isWhiteLevel(k.color), k.whiteLevel);
    }
}

TEST(ColorsAndFonts, FontsHaveTheirSizesAndWeightsAndAlwaysResolve) {
    auto &f = TVKFontsCollection::sharedCollection();
    struct Case {
        const char *name;
        QFont font;
        double size;
        QFont::Weight weight;
    } cases[] = {
        {"headerFont", f.headerFont(), 36, QFont::Light},
        {"descriptionRegularFont", f.descriptionRegularFont(), 16, QFont::Normal},
        {"descriptionBoldFont", f.descriptionBoldFont(), 16, QFont::Bold},
        {"footnoteFont", f.footnoteFont(), 12, QFont::Normal},
        {"smallInlineLinkFont", f.smallInlineLinkFont(), 14, QFont::Light},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_DOUBLE_EQ(k.font.pointSizeF(), k.size);
        EXPECT_EQ(k.font.weight(), k.weight);
        // Without the interface family installed, a real system font stands in.
        EXPECT_FALSE(QFontInfo(k.font).family().isEmpty());
    }
}
