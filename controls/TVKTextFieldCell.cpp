/*
 * Sizes wrapped text with font metrics alone, without a widget.
 */
#include "controls/TVKTextFieldCell.h"

#include <QFontMetricsF>
#include <cmath>

namespace pravon {

QSizeF TVKTextFieldCell::cellSizeForBounds(const QSizeF &bounds, const QString &text, const QFont &font) const {
    const qreal width = preferredWidth_ >= 0.1 ? preferredWidth_ : bounds.width();
    // The huge height leaves wrapping unlimited; rounding up afterwards keeps fractions from being
    // cut off.
    const QRectF used = QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
    return {std::ceil(std::min(width, used.width())), std::ceil(used.height())};
}

} // namespace pravon
