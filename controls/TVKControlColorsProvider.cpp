#include "controls/TVKControlColorsProvider.h"

namespace pravon {

namespace {
// Grey levels are kept in the HSV spec with no hue, RGB entries in the RGB spec, so a grey-level
// entry and an RGB entry with three equal components stay distinguishable, as in the table.
QColor white(int level) { return QColor::fromHsvF(-1, 0.0, level / 255.0, 1.0); }
QColor rgb(int r, int g, int b) { return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }
} // namespace

TVKControlColorsProvider::TVKControlColorsProvider()
    : backgroundBlueColor_(rgb(0, 150, 214))
    , backgroundBlueHoverColor_(rgb(0, 102, 153))
    , backgroundGrayColor_(white(118))
    , backgroundWhiteColor_(white(255))
    , backgroundGrayHoverColor_(white(90))
    , backgroundGrayHighlightedColor_(white(62))
    , disabledBackgroundColor_(white(204))
    , primaryTextColor_(white(0))
    , secondaryTextColor_(white(118))
    , popupCellTextColor_(rgb(0, 125, 186))
    , borderDefaultColor_(white(204))
    , borderHoverColor_(white(118))
    , borderHighlightedColor_(white(118))
    , menuHighlightColor_(rgb(0, 125, 186))
    , errorIndicationColor_(rgb(255, 0, 0))
    , linkTextColor_(rgb(0, 125, 186))
    , linkTextHoverColor_(rgb(0, 102, 153))
    , popupDisabledTextColor_(rgb(179, 179, 179))
    , popupDisabledBackgroundColor_(rgb(229, 229, 229))
{}

bool TVKControlColorsProvider::isWhiteLevel(const QColor &color) { return color.spec() == QColor::Hsv; }

} // namespace pravon
