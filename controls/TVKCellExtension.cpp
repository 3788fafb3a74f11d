/*
 * Strokes the focus ring for the cells in the application palette's highlight colour at 60 %
 * opacity, read afresh for each drawing so that it follows a palette change.
 */
#include "controls/TVKCellExtension.h"

#include "base/core/TVKSystemVersionHelper.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace pravon::TVKCellExtension {

bool com_qz_tarvik_drawFocusRingSeparately() {
    return TVKSystemVersionHelper::systemVersion() > 0;
}

QColor focusRingColor() {
    QColor colour = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    colour.setAlphaF(0.6);
    return colour;
}

void fillFocusRingMask(QPainter &painter, const QPainterPath &mask) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Without a brush only the outline is painted and the cell's content inside stays visible; the
    // pen is centred, 1 point to either side.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focusRingColor(), 2.0));
    painter.drawPath(mask);
    painter.restore();
}

} // namespace pravon::TVKCellExtension
