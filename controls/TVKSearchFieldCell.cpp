/*
 * Works out colours and rectangles for a search field as pure calculations; the caller does the
 * drawing and supplies the focus state, bounds and font.
 */
#include "controls/TVKSearchFieldCell.h"

#include "controls/TVKCellImages.h"
#include "controls/TVKControlColorsCollection.h"

#include <QFontMetricsF>

namespace pravon {

QColor TVKSearchFieldCell::frameColorFor(bool showsFocus, bool mouseInside) {
    const TVKControlColorsCollection &colours = TVKControlColorsCollection::sharedCollection();
    if (showsFocus)
        return colours.borderHighlightedColor();
    return mouseInside ? colours.borderHoverColor() : colours.borderDefaultColor();
}

QRectF TVKSearchFieldCell::searchButtonRectForBounds(const QRectF &bounds) {
    QSizeF size = TVKCellImages::naturalSize(SearchImageName);
    // Without a loaded image the rectangle still needs a size, because the left text margin is
    // measured from its right edge.
    if (size.isEmpty())
        size = QSizeF(14, 14);
    return {bounds.x() + 6.0 + 4.0, bounds.y() + (bounds.height() - size.height()) / 2.0, size.width(), size.height()};
}

QRectF TVKSearchFieldCell::adjustedFrameForVerticalCentering(const QRectF &frame, const QFont &font) {
    const QFontMetricsF metrics(font);
    // Frame height 22 and line height 14 give an inset of 3, leaving 16.
    const qreal inset = (frame.height() - (metrics.ascent() + metrics.descent())) / 2.0 - 1.0;
    return frame.adjusted(0, inset, 0, -inset);
}

} // namespace pravon
