/*
 * Draws a white circle with a border, then the image or, without one, the title, and last the
 * focus ring. Circle and ring both start from squareIn(), so they stay together in a frame of any
 * shape, while cellSize() asks for a square one.
 */
#include "controls/TVKRoundButtonCell.h"

#include "controls/TVKCellExtension.h"
#include "controls/TVKControlColorsCollection.h"

#include <QPainter>
#include <QPainterPath>

namespace pravon {

QRectF TVKRoundButtonCell::squareIn(const QRectF &frame) {
    const qreal side = std::min(frame.width(), frame.height());
    QRectF square(0, 0, side, side);
    square.moveCenter(frame.center());
    return square;
}

QRectF TVKRoundButtonCell::focusOvalRect(const QRectF &frame, qreal scale) {
    // The circle is inset 3.5 and its pen is 1 wide, so its outer edge lies 3 from the square,
    // where this oval runs.
    QRectF oval = squareIn(frame).adjusted(3, 3, -3, -3);
    if (scale < 1.1)
        oval.translate(0.5, 0.5);
    return oval;
}

QSizeF TVKRoundButtonCell::cellSize() const {
    // An image of 20 by 14 becomes 32 by 26 with the added 12, and so a square of 32.
    const QSizeF plain = image_.isNull() ? inheritedCellSize() : image_.deviceIndependentSize() + QSizeF(12, 12);
    const qreal side = std::max(plain.width(), plain.height());
    return {side, side};
}

void TVKRoundButtonCell::drawWithFrame(QPainter &painter, const QRectF &frame) {
    const TVKControlColorsCollection &colours = TVKControlColorsCollection::sharedCollection();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A circle in the largest square of the frame, whatever the frame's shape.
    const QRectF circle = squareIn(frame).adjusted(3.5, 3.5, -3.5, -3.5);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(isHighlighted() ? colours.borderHoverColor() : colours.borderDefaultColor(), 1.0));
    painter.drawEllipse(circle);
    if (!image_.isNull()) {
        const QSizeF size = image_.deviceIndependentSize();
        // Sized in points, so an image of 40 pixels with a pixel ratio of 2 covers 20.
        painter.drawImage(QRectF(frame.center() - QPointF(size.width(), size.height()) / 2.0, size), image_);
    } else {
        painter.setFont(font());
        painter.setPen(isEnabled() ? colours.primaryTextColor() : colours.disabledBackgroundColor());
        painter.drawText(frame, Qt::AlignCenter, title());
    }
    if (showsFirstResponder()) {
        QPainterPath mask;
        mask.addEllipse(focusOvalRect(frame, painter.device()->devicePixelRatioF()));
        TVKCellExtension::fillFocusRingMask(painter, mask);
    }
    painter.restore();
}

} // namespace pravon
