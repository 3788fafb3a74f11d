/*
 * Paints a translucent widget as one shape in the window colour. Each paint clears the exposed
 * area first, then fills the path, so what lies outside the two rounded corners stays see-through.
 */
#include "controls/TVKTransitionWindowBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

namespace pravon {

TVKTransitionWindowBackgroundView::TVKTransitionWindowBackgroundView(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QPainterPath TVKTransitionWindowBackgroundView::borderPathForFrame(const QRectF &frame) {
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height(), r = CornerRadius;
    QPainterPath path;
    path.moveTo(x, y);                          // top left, square
    path.lineTo(x, y + h - r);
    // Qt counts angles counterclockwise from three o'clock, so 180 plus 90 runs from the left edge
    // to the bottom edge, ending at x + r.
    path.arcTo(QRectF(x, y + h - 2 * r, 2 * r, 2 * r), 180, 90); // bottom left, rounded
    path.lineTo(x + w, y + h);                  // bottom right, square
    path.lineTo(x + w, y + r);
    path.arcTo(QRectF(x + w - 2 * r, y, 2 * r, 2 * r), 0, 90);   // top right, rounded
    path.closeSubpath();
    return path;
}

void TVKTransitionWindowBackgroundView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    // Source mode overwrites the pixels, alpha included; blending a transparent colour over them
    // would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(borderPathForFrame(QRectF(rect())), palette().window());
}

} // namespace pravon
