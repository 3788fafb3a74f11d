#include "controls/TVKPopupCellHelper.h"

#include "controls/TVKButtonCell.h"
#include "controls/TVKControlColorsCollection.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pravon {

namespace {
// The triangle's height is this share of the text height; its width is its height times this.
constexpr qreal TriangleHeightRatio = 0.3;
constexpr qreal TriangleWidthRatio = 1.1547;
} // namespace

QColor TVKPopupCellHelper::regularTextColor() {
    return TVKControlColorsCollection::sharedCollection().backgroundGrayColor();
}

QColor TVKPopupCellHelper::pointedTextColor() {
    return TVKControlColorsCollection::sharedCollection().backgroundGrayHoverColor();
}

void TVKPopupCellHelper::setParentCell(TVKButtonCell *cell) {
    if (cell == parentCell_)
        return;
    parentCell_ = cell;
    refreshLayout();
}

void TVKPopupCellHelper::refreshLayout() {
    textSize_ = QSizeF();
    cachedBounds_ = QRectF();
    frameRect_ = QRectF();
}

QSizeF TVKPopupCellHelper::textSize() {
    if (textSize_.isEmpty() && parentCell_) {
        const QFontMetricsF metrics(parentCell_->font());
        const QString title = parentCell_->title();
        const QSizeF measured = title.isEmpty() ? metrics.boundingRect(QStringLiteral("Xg")).size()
                                                : QSizeF(metrics.horizontalAdvance(title), metrics.height());
        textSize_ = QSizeF(measured.width() + 12, measured.height() + 2);
    }
    return textSize_;
}

QRectF TVKPopupCellHelper::frameRect(const QRectF &bounds) {
    if (bounds == cachedBounds_ && !frameRect_.isNull())
        return frameRect_;
    const QSizeF text = textSize();
    QRectF frame = bounds;
    if (frame.height() > text.height() + 2) {
        const qreal inset = (frame.height() - (text.height() + 2)) / 2.0;
        frame.adjust(0, inset, 0, -inset);
    }
    frame = frame.toAlignedRect();
    const qreal needed =
        text.width() + text.height() * TriangleHeightRatio * TriangleWidthRatio + frame.height() / 2.0;
    if (frame.width() > needed) {
        const qreal inset = (frame.width() - needed) / 2.0;
        frame.adjust(inset, 0, -inset, 0);
    }
    cachedBounds_ = bounds;
    frameRect_ = frame;
    return frame;
}

QPainterPath TVKPopupCellHelper::frameShape(const QRectF &bounds) {
    QPainterPath path;
    path.addRoundedRect(frameRect(bounds), 3, 3);
    return path;
}

bool TVKPopupCellHelper::isPointed() const {
    if (!parentCell_)
        return false;
    const bool pressed =
        parentCell_->isHighlighted() || (drawBackgroundInOnState_ && parentCell_->state() == TVKButtonCell::OnState);
    return pressed || mouseInside_;
}

void TVKPopupCellHelper::drawWithFrame(QPainter &painter, const QRectF &bounds) {
    if (!parentCell_)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF shape = frameRect(bounds);
    const QColor text = isPointed() ? pointedTextColor() : regularTextColor();
    painter.fillPath(frameShape(bounds), isPointed() ? highlightedBackgroundColor() : backgroundColor());
    const qreal a = textSize().height() * TriangleHeightRatio;
    const qreal b = a * TriangleWidthRatio;
    const qreal g = bounds.height() / 4.0;
    const qreal h = std::min(shape.height(), textSize().height());
    const QRectF title =
        QRectF(shape.x() + g, shape.y() + (shape.height() - h) / 2.0 + 1, shape.width() - 2 * g - b, h).toAlignedRect();
    painter.setFont(parentCell_->font());
    painter.setPen(text);
    painter.drawText(title, Qt::AlignCenter,
                     QFontMetricsF(parentCell_->font()).elidedText(parentCell_->title(), Qt::ElideMiddle, title.width()));
    // A triangle pointing down after the title.
    const qreal r = title.right(), m = title.center().y() - a / 2.0;
    QPainterPath triangle;
    triangle.moveTo(r, m);
    triangle.lineTo(r + b, m);
    triangle.lineTo(r + b / 2.0, m + a);
    triangle.closeSubpath();
    painter.fillPath(triangle, text);
    painter.restore();
}

} // namespace pravon
