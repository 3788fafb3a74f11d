/*
 * Picks a check box's image from its enabled, hover and on state, measures image and title, and
 * paints both. The same image size feeds the cell size, the image rectangle and the title
 * rectangle, so layout and drawing agree.
 */
#include "controls/TVKCheckboxCell.h"

#include "controls/TVKCellImages.h"
#include "controls/TVKControlColorsCollection.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pravon {

namespace {
// The gap between a plain check box's image and its title.
constexpr qreal CheckboxTitleGap = 2.0;
} // namespace

QString TVKCheckboxCell::imageNameFor(bool enabled, bool hovered, int state) {
    const bool on = state == OnState;
    // Disabled is tested before hover, so a disabled box under the mouse keeps its disabled image.
    if (!enabled)
        return on ? QStringLiteral("Checkbox_Checked_Disabled") : QStringLiteral("Checkbox_Unchecked_Disabled");
    if (hovered)
        return on ? QStringLiteral("Checkbox_Checked_Hover") : QStringLiteral("Checkbox_Unchecked_Hover");
    return on ? QStringLiteral("Checkbox_Checked_Enabled") : QStringLiteral("Checkbox_Unchecked_Enabled");
}

QSizeF TVKCheckboxCell::imageSize() const {
    return kitImageSize(imageName());
}

QRectF TVKCheckboxCell::imageRectForBounds(const QRectF &bounds) const {
    const QSizeF size = imageSize();
    // floor keeps the image at a whole offset from the top of the bounds: 26 high bounds and a 15
    // high image give 5.5, which becomes 5.
    return {bounds.x() + 4.0, bounds.y() + std::floor((bounds.height() - size.height()) / 2.0), size.width(),
            size.height()};
}

QRectF TVKCheckboxCell::titleRectForBounds(const QRectF &bounds) const {
    if (title().isEmpty())
        return {bounds.x(), bounds.y(), 0, bounds.height()};
    // With bounds at 0, a 16 wide image and the default offset of 4, the title starts at 16 + 2 +
    // 4 + 4 = 26. Bounds that end before that give a width of 0 rather than a negative one.
    const qreal x = bounds.x() + imageSize().width() + CheckboxTitleGap + titleXOffset() + 4.0;
    return {x, bounds.y(), std::max<qreal>(0, bounds.right() - x), bounds.height()};
}

QSizeF TVKCheckboxCell::plainCheckboxSize() const {
    const QSizeF image = imageSize();
    const qreal lineHeight = std::ceil(QFontMetricsF(font()).height());
    if (title().isEmpty())
        return image;
    return {image.width() + CheckboxTitleGap + titleWidth(), std::max(image.height(), lineHeight)};
}

QSizeF TVKCheckboxCell::adjustIntrinsicContentSize(QSizeF size) const {
    // The same two amounts are added in titleRectForBounds; leaving them out here would cut the
    // title's room short by that much.
    if (!title().isEmpty())
        size.rwidth() += titleXOffset() + 4.0;
    return {std::max<qreal>(26, size.width()), std::max<qreal>(26, size.height())};
}

QColor TVKCheckboxCell::titleColor() const {
    return TVKControlColorsCollection::sharedCollection().primaryTextColor();
}

void TVKCheckboxCell::drawWithFrame(QPainter &painter, const QRectF &frame) {
    painter.save();
    currentImageFrame_ = imageRectForBounds(frame);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawKitImage(painter, imageName(), currentImageFrame_);
    drawTitle(painter, titleRectForBounds(frame), titleColor());
    drawImageFocusRing(painter, currentImageFrame_, false);
    painter.restore();
}

} // namespace pravon
