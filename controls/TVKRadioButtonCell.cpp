/*
 * Draws a radio button as a named image with its title beside it. drawWithFrame() asks virtual
 * methods for the image name, the rectangles and the title colour, so a subclass changes the look
 * by overriding those and leaves the drawing order alone.
 */
#include "controls/TVKRadioButtonCell.h"

#include "controls/TVKCellImages.h"
#include "controls/TVKControlColorsCollection.h"

#include <QPainter>
#include <cmath>

namespace pravon {

namespace {
constexpr qreal RadioTitleGap = 2.0;
} // namespace

QString TVKRadioButtonCell::imageNameFor(bool enabled, bool hovered, int state) {
    // Any state other than OnState is shown as unselected.
    const bool on = state == OnState;
    if (!enabled)
        return on ? QStringLiteral("RadioButtonSelectedDisabled") : QStringLiteral("RadioButtonUnselectedDisabled");
    if (on)
        return QStringLiteral("RadioButtonSelected");
    return hovered ? QStringLiteral("RadioButtonUnselectedHover") : QStringLiteral("RadioButtonUnselected");
}

QSizeF TVKRadioButtonCell::imageSize() const {
    return kitImageSize(imageForState(state()));
}

QRectF TVKRadioButtonCell::imageRectForBounds(const QRectF &bounds) const {
    const QSizeF size = imageSize();
    return {bounds.x(), bounds.y(), size.width(), bounds.height()};
}

QRectF TVKRadioButtonCell::titleRectForBounds(const QRectF &bounds) const {
    if (title().isEmpty())
        return {bounds.x(), bounds.y(), 0, bounds.height()};
    const qreal x = bounds.x() + imageSize().width() + RadioTitleGap;
    // With bounds from 0 to 100 and an image 16 wide, x is 18 and the title runs from 22 to 100.
    // With no room left the width comes out as -4, so test for a width above zero.
    return QRectF(x, bounds.y(), std::max<qreal>(0, bounds.right() - x), bounds.height()).adjusted(4, 0, 0, 0);
}

QColor TVKRadioButtonCell::titleColor() const {
    return TVKControlColorsCollection::sharedCollection().primaryTextColor();
}

void TVKRadioButtonCell::drawWithFrame(QPainter &painter, const QRectF &frame) {
    painter.save();
    const QRectF area = imageRectForBounds(frame);
    const QSizeF size = imageSize();
    // Rounded so that the image starts on whole points: 16 high in an area of 25 starts at 5, not
    // 4.5.
    currentImageFrame_ = QRectF(std::round(area.x() + (area.width() - size.width()) / 2.0),
                                std::round(area.y() + (area.height() - size.height()) / 2.0), size.width(),
                                size.height());
    drawKitImage(painter, imageForState(state()), currentImageFrame_);
    drawTitle(painter, titleRectForBounds(frame), titleColor());
    drawImageFocusRing(painter, currentImageFrame_, true);
    painter.restore();
}

} // namespace pravon
