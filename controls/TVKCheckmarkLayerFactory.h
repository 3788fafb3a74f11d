// The check-mark shape shared by the progress indicator and the stand-alone check mark: an open
// path in a 22 by 22 box, down to the foot of the check and up to the right, stroked 8 wide with
// square caps. Drawing helpers stroke the first `strokeEnd` fraction of the path's length.
// Stateless; any thread.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace pravon {

class TVKCheckmarkLayerFactory {
public:
    static constexpr double BoxSize = 22.0;
    static constexpr double LineWidth = 8.0;

    // The path in widget coordinates (y downwards) of the 22 by 22 box at the origin.
    static QPainterPath checkmarkPath();
    // The first `strokeEnd` (0..1) of the path's length.
    static QPainterPath partialPath(double strokeEnd);
    // Strokes the partial path centred in `bounds`.
    static void draw(QPainter &painter, const QRectF &bounds, double strokeEnd, const QColor &color);
};

} // namespace pravon
