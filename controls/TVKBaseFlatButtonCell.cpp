/*
 * Paints a flat button in layers that build on each other: the subclass's background, the title
 * fitted into the bar, the pressed shade and last the focus ring. The sizes depend on the same
 * inset of 5 that the drawing uses, so a change to one needs the other.
 */
#include "controls/TVKBaseFlatButtonCell.h"

#include "controls/TVKCellExtension.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pravon {

QColor TVKBaseFlatButtonCell::titleColor() const {
    return Qt::white;
}

QColor TVKBaseFlatButtonCell::dimmingColor() {
    return QColor::fromRgbF(0, 0, 0, 0.3);
}

QPainterPath TVKBaseFlatButtonCell::borderPathForFrame(const QRectF &frame) {
    QPainterPath path;
    path.addRoundedRect(frame, 3.0, 3.0);
    return path;
}

// Two points outside the drawn shape: in an 80 by 32 frame the shape is 70 by 22 and the mask 74
// by 26.
QPainterPath TVKBaseFlatButtonCell::focusRingMaskForFrame(const QRectF &frame) const {
    return borderPathForFrame(frame.adjusted(3, 3, -3, -3));
}

QSizeF TVKBaseFlatButtonCell::cellSize() const {
    const QSizeF plain = inheritedCellSize();
    // A font 14.2 high gives 15 + 10 + 8 = 33, which leaves a bar of 23 when drawn.
    return {plain.width(), std::max(plain.height(), std::ceil(QFontMetricsF(font()).height()) + 2 * 5 + 2 * 4)};
}

void TVKBaseFlatButtonCell::drawBackgroundWithPath(QPainter &, const QPainterPath &) {}

void TVKBaseFlatButtonCell::drawWithFrame(QPainter &painter, const QRectF &frame) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath border = borderPathForFrame(frame.adjusted(5, 5, -5, -5));
    drawBackgroundWithPath(painter, border);
    // The title stays inside the bar: a font taller than the bar is made smaller to fit, a title
    // wider than it is elided.
    const QRectF bar = border.boundingRect();
    QFont titleFont = font();
    // At least 1, so that a bar without height does not lead to a font size of 0.
    const qreal available = std::max<qreal>(1.0, bar.height());
    const qreal needed = QFontMetricsF(titleFont).height();
    if (needed > available) {
        // A font set in points reports a pixel size of -1 and is scaled in points instead. A 20
        // pixel font that needs 24 in a bar of 18 becomes 20 * 18 / 24 = 15.
        if (titleFont.pixelSize() > 0)
            titleFont.setPixelSize(std::max(1, int(std::floor(titleFont.pixelSize() * available / needed))));
        else
            titleFont.setPointSizeF(std::max<qreal>(1.0, titleFont.pointSizeF() * available / needed));
    }
    painter.setFont(titleFont);
    painter.setPen(titleColor());
    painter.setClipRect(bar);
    painter.drawText(bar, Qt::AlignCenter,
                     QFontMetricsF(titleFont).elidedText(title(), Qt::ElideRight, bar.width()));
    // The ring lies outside the bar and would be cut off by the title's clip.
    painter.setClipping(false);
    // Painted after the title, so the press darkens the text along with the background.
    if (isHighlighted())
        painter.fillPath(border, dimmingColor());
    if (showsFirstResponder())
        TVKCellExtension::fillFocusRingMask(painter, focusRingMaskForFrame(frame));
    painter.restore();
}

} // namespace pravon
