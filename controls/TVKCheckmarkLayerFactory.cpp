/*
 * Builds the check mark from two line segments and cuts it at a fraction of their joint length, so
 * a strokeEnd rising from 0 to 1 makes the mark grow from its left end. Drawing centres the box in
 * the bounds and strokes that partial path.
 */
#include "controls/TVKCheckmarkLayerFactory.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <array>

namespace pravon {

namespace {
// (0, 11), (7, 4), (22, 19) in a box whose y grows upwards, turned into widget coordinates.
constexpr std::array<QPointF, 3> points{QPointF(0, 22 - 11), QPointF(7, 22 - 4), QPointF(22, 22 - 19)};
} // namespace

QPainterPath TVKCheckmarkLayerFactory::checkmarkPath() { return partialPath(1.0); }

QPainterPath TVKCheckmarkLayerFactory::partialPath(double strokeEnd) {
    QPainterPath path;
    if (strokeEnd <= 0.0)
        return path;
    const double first = QLineF(points[0], points[1]).length();
    const double second = QLineF(points[1], points[2]).length();
    // The segments are about 9.90 and 21.21 long, 31.11 together. A strokeEnd of 0.5 leaves 15.56
    // to draw: the whole first segment and 5.66 of the second.
    double remaining = std::min(1.0, strokeEnd) * (first + second);
    path.moveTo(points[0]);
    if (remaining <= first) {
        path.lineTo(QLineF(points[0], points[1]).pointAt(remaining / first));
        return path;
    }
    path.lineTo(points[1]);
    remaining -= first;
    // The cap keeps a rounding error from pushing the end past the last point.
    path.lineTo(QLineF(points[1], points[2]).pointAt(std::min(1.0, remaining / second)));
    return path;
}

void TVKCheckmarkLayerFactory::draw(QPainter &painter, const QRectF &bounds, double strokeEnd, const QColor &color) {
    if (strokeEnd <= 0.0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(bounds.center() - QPointF(BoxSize / 2, BoxSize / 2));
    QPen pen(color, LineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(partialPath(strokeEnd));
    painter.restore();
}

} // namespace pravon
