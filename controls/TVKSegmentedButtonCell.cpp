/*
 * Keeps the labels and the selected, key and hovered segments of a segmented control, and paints
 * them. Segments are addressed by index, with -1 for none, and the setters for labels and
 * selection keep their own indexes within the labels. Drawing turns each index into a rectangle,
 * then into an outline path, which serves for the fill, the border and the focus ring alike.
 */
#include "controls/TVKSegmentedButtonCell.h"

#include "controls/TVKCellExtension.h"
#include "controls/TVKControlColorsCollection.h"

#include <QFontMetricsF>
#include <QPainter>

namespace pravon {

namespace {
constexpr qreal Radius = 3.0;
} // namespace

QColor TVKSegmentedButtonCell::selectedBackgroundColor() { return controlColours().linkTextColor(); }
QColor TVKSegmentedButtonCell::selectedTextColor() { return controlColours().linkTextColor(); }
QColor TVKSegmentedButtonCell::defaultTextColor() { return controlColours().primaryTextColor(); }
QColor TVKSegmentedButtonCell::backgroundColor() { return controlColours().borderDefaultColor(); }
QColor TVKSegmentedButtonCell::backgroundHoverColor() { return controlColours().borderHoverColor(); }

void TVKSegmentedButtonCell::setLabels(const QStringList &labels) {
    labels_ = labels;
    // Fewer labels can leave an index past the end. With segment 3 selected and two labels left,
    // the selection becomes none, and a key segment out of range falls back to the selection, so
    // the selection must be corrected first.
    if (selected_ >= segmentCount())
        selected_ = -1;
    if (keySegment_ >= segmentCount())
        keySegment_ = selected_;
}

void TVKSegmentedButtonCell::setSelectedSegment(int segment) {
    selected_ = segment >= 0 && segment < segmentCount() ? segment : -1;
    keySegment_ = selected_;
}

void TVKSegmentedButtonCell::makeNextSegmentKey() {
    if (segmentCount() == 0)
        return;
    // With no key segment, -1 + 1 gives 0, so the first step forward lands on the first segment.
    keySegment_ = keySegment_ + 1 >= segmentCount() ? 0 : keySegment_ + 1;
}

void TVKSegmentedButtonCell::makePreviousSegmentKey() {
    if (segmentCount() == 0)
        return;
    // Both 0 and -1 go to the last segment.
    keySegment_ = keySegment_ <= 0 ? segmentCount() - 1 : keySegment_ - 1;
}

QRectF TVKSegmentedButtonCell::segmentRect(const QRectF &frame, int segment) const {
    // Rules out a division by zero below; callers take the empty rectangle as nothing to draw.
    if (segmentCount() == 0 || segment < 0 || segment >= segmentCount())
        return {};
    const QRectF inset = frame.adjusted(2, 2, -2, -2);
    // A frame 304 wide at x 0 with three segments leaves 300, so each gets 100 and segment 1
    // starts at 102.
    const qreal width = inset.width() / segmentCount();
    return {inset.x() + segment * width, inset.y(), width, inset.height()};
}

QPainterPath TVKSegmentedButtonCell::borderPathForFrame(const QRectF &rect, int segment) const {
    const bool roundLeft = segment == 0 && segmentCount() >= 2;
    const bool roundRight = segment == segmentCount() - 1;
    const qreal l = rect.left(), r = rect.right(), t = rect.top(), b = rect.bottom();
    const qreal lr = roundLeft ? Radius : 0, rr = roundRight ? Radius : 0;
    // Runs clockwise from the top left. A square corner has radius 0, so its lines meet at the
    // corner itself and the curve is skipped; a round one bends with the corner as control point.
    QPainterPath path;
    path.moveTo(l + lr, t);
    path.lineTo(r - rr, t);
    if (rr > 0)
        path.quadTo(r, t, r, t + rr);
    path.lineTo(r, b - rr);
    if (rr > 0)
        path.quadTo(r, b, r - rr, b);
    path.lineTo(l + lr, b);
    if (lr > 0)
        path.quadTo(l, b, l, b - lr);
    path.lineTo(l, t + lr);
    if (lr > 0)
        path.quadTo(l, t, l + lr, t);
    path.closeSubpath();
    return path;
}

QColor TVKSegmentedButtonCell::outlineColor(int segment) const {
    // Selection is tested before hover, so the selected segment keeps its colour under the
    // pointer.
    if (segment == selected_)
        return selectedBackgroundColor();
    if (segment == underMouse_)
        return backgroundHoverColor();
    return backgroundColor();
}

void TVKSegmentedButtonCell::drawSegment(QPainter &painter, int segment, const QRectF &rect) {
    const QPainterPath path = borderPathForFrame(rect, segment);
    painter.fillPath(path, Qt::white);
    painter.setFont(font_);
    painter.setPen(textColor(segment));
    const QRectF labelRect = rect.adjusted(0, -1, 0, 0);
    painter.drawText(labelRect, Qt::AlignCenter,
                     QFontMetricsF(font_).elidedText(labels_.value(segment), Qt::ElideMiddle, labelRect.width()));
    painter.setPen(QPen(outlineColor(segment), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void TVKSegmentedButtonCell::drawWithFrame(QPainter &painter, const QRectF &frame, bool showsFirstResponder) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The key segment is settled here, before painting, so that the focus ring starts at the
    // selection when no key was set.
    if (keySegment_ == -1)
        keySegment_ = selected_;
    // Neighbours share an edge, and each white fill would cover half of the outline already drawn
    // there; painting the selected segment last keeps its outline whole.
    for (int i = 0; i < segmentCount(); ++i) {
        if (i != selected_)
            drawSegment(painter, i, segmentRect(frame, i));
    }
    const QRectF selectedRect = segmentRect(frame, selected_);
    if (!selectedRect.isEmpty())
        drawSegment(painter, selected_, selectedRect);
    const QRectF keyRect = segmentRect(frame, keySegment_);
    // The ring's path is one point larger on each side than the segment, and comes last so that no
    // segment paints over it.
    if (showsFirstResponder && !keyRect.isEmpty())
        TVKCellExtension::fillFocusRingMask(painter, borderPathForFrame(keyRect.adjusted(-1, -1, 1, 1), keySegment_));
    painter.restore();
}

} // namespace pravon
