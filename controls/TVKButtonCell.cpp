#include "controls/TVKButtonCell.h"

#include <QFontMetricsF>
#include <cmath>

namespace pravon {

qreal TVKButtonCell::titleWidth() const {
    return title_.isEmpty() ? 0.0 : std::ceil(QFontMetricsF(font_).horizontalAdvance(title_));
}

QSizeF TVKButtonCell::inheritedCellSize() const {
    const QFontMetricsF metrics(font_);
    return {titleWidth() + 12.0, std::max<qreal>(22.0, std::ceil(metrics.height()) + 6.0)};
}

} // namespace pravon
