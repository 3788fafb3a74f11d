// The values of the interface colour table: one QColor per name, built once in the constructor
// in table order and owned by the provider for its whole life. Main thread only.
// "white" entries are grey levels and are kept in the HSV spec without hue, RGB entries in the
// RGB spec, so the two kinds stay distinguishable (isWhiteLevel).
#pragma once

#include <QColor>

namespace pravon {

class TVKControlColorsProvider {
public:
    TVKControlColorsProvider();
    virtual ~TVKControlColorsProvider() = default;

    const QColor &backgroundBlueColor() const { return backgroundBlueColor_; }
    const QColor &backgroundBlueHoverColor() const { return backgroundBlueHoverColor_; }
    const QColor &backgroundGrayColor() const { return backgroundGrayColor_; }
    const QColor &backgroundWhiteColor() const { return backgroundWhiteColor_; }
    const QColor &backgroundGrayHoverColor() const { return backgroundGrayHoverColor_; }
    const QColor &backgroundGrayHighlightedColor() const { return backgroundGrayHighlightedColor_; }
    const QColor &disabledBackgroundColor() const { return disabledBackgroundColor_; }
    const QColor &primaryTextColor() const { return primaryTextColor_; }
    const QColor &secondaryTextColor() const { return secondaryTextColor_; }
    const QColor &popupCellTextColor() const { return popupCellTextColor_; }
    const QColor &borderDefaultColor() const { return borderDefaultColor_; }
    const QColor &borderHoverColor() const { return borderHoverColor_; }
    const QColor &borderHighlightedColor() const { return borderHighlightedColor_; }
    const QColor &menuHighlightColor() const { return menuHighlightColor_; }
    const QColor &errorIndicationColor() const { return errorIndicationColor_; }
    const QColor &linkTextColor() const { return linkTextColor_; }
    const QColor &linkTextHoverColor() const { return linkTextHoverColor_; }
    const QColor &popupDisabledTextColor() const { return popupDisabledTextColor_; }
    const QColor &popupDisabledBackgroundColor() const { return popupDisabledBackgroundColor_; }

    // Whether the entry was made as a grey level (device grey space) rather than as RGB.
    static bool isWhiteLevel(const QColor &color);

private:
    QColor backgroundBlueColor_;
    QColor backgroundBlueHoverColor_;
    QColor backgroundGrayColor_;
    QColor backgroundWhiteColor_;
    QColor backgroundGrayHoverColor_;
    QColor backgroundGrayHighlightedColor_;
    QColor disabledBackgroundColor_;
    QColor primaryTextColor_;
    QColor secondaryTextColor_;
    QColor popupCellTextColor_;
    QColor borderDefaultColor_;
    QColor borderHoverColor_;
    QColor borderHighlightedColor_;
    QColor menuHighlightColor_;
    QColor errorIndicationColor_;
    QColor linkTextColor_;
    QColor linkTextHoverColor_;
    QColor popupDisabledTextColor_;
    QColor popupDisabledBackgroundColor_;
};

} // namespace pravon
