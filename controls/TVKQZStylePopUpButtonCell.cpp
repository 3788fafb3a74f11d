/*
 * Draws the pop-up button from a ControlState passed in by the control plus three flags of its
 * own: invalid, menu open and mouse inside. drawWithFrame takes its colours from colorsFor and its
 * shapes from arrowPath and titleRect, which fill a small cache on demand. A new size empties the
 * cache by itself, but a new title or font does not, so the control must call refreshLayout then.
 */
#include "controls/TVKQZStylePopUpButtonCell.h"

#include "controls/TVKCellExtension.h"
#include "controls/TVKControlColorsCollection.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pravon {

void TVKQZStylePopUpButtonCell::com_qz_tarvik_setMenuVisible(bool visible) {
    if (visible == menuVisible_)
        return;
    menuVisible_ = visible;
    refreshLayout();
}

bool TVKQZStylePopUpButtonCell::setMouseInside(bool inside) {
    if (inside == mouseInside_)
        return false;
    mouseInside_ = inside;
    return true;
}

QColor TVKQZStylePopUpButtonCell::borderColor() { return controlColours().disabledBackgroundColor(); }
QColor TVKQZStylePopUpButtonCell::hoverBorderColor() { return controlColours().backgroundGrayHoverColor(); }
QColor TVKQZStylePopUpButtonCell::backgroundColor() { return controlColours().backgroundWhiteColor(); }
QColor TVKQZStylePopUpButtonCell::disabledStateBackgroundColor() { return controlColours().popupDisabledBackgroundColor(); }
QColor TVKQZStylePopUpButtonCell::disabledStateTextColor() { return controlColours().popupDisabledTextColor(); }
QColor TVKQZStylePopUpButtonCell::invalidValueColor() { return controlColours().errorIndicationColor(); }

QColor TVKQZStylePopUpButtonCell::arrowColor(bool enabled) {
    // When disabled, the chevron blends with the frame by sharing its colour.
    return enabled ? controlColours().popupCellTextColor() : borderColor();
}

QColor TVKQZStylePopUpButtonCell::textColor(const ControlState &state) {
    if (!state.enabled)
        return disabledStateTextColor();
    // A default-constructed QColor is invalid, so a control that sets no title colour gets the
    // primary one.
    return state.controlTitleColor.isValid() ? state.controlTitleColor : controlColours().primaryTextColor();
}

TVKQZStylePopUpButtonCell::Colors TVKQZStylePopUpButtonCell::colorsFor(const ControlState &state) const {
    // A disabled cell that shows focus falls through to the later cases, yet textColor and
    // arrowColor still give it disabled colours unless it is invalid.
    if (!state.enabled && !state.showsFirstResponder)
        return {controlColours().disabledBackgroundColor(), controlColours().popupDisabledBackgroundColor(),
                controlColours().disabledBackgroundColor(), controlColours().popupDisabledTextColor()};
    if (invalid_)
        return {invalidValueColor(), backgroundColor(), invalidValueColor(), invalidValueColor()};
    if (mouseInside_ || menuVisible_)
        return {hoverBorderColor(), backgroundColor(), arrowColor(state.enabled), textColor(state)};
    return {borderColor(), backgroundColor(), arrowColor(state.enabled), textColor(state)};
}

void TVKQZStylePopUpButtonCell::refreshLayout() {
    arrowPath_.reset();
    textSize_ = QSizeF();
    cachedSize_ = QSizeF();
}

QPainterPath TVKQZStylePopUpButtonCell::arrowPath(const QSizeF &size) {
    // After refreshLayout the cached size is (-1, -1), which matches no real size. A mismatch
    // drops the title measurement as well.
    if (cachedSize_ != size) {
        refreshLayout();
        cachedSize_ = size;
    }
    if (!arrowPath_) {
        const QRectF area = arrowArea(size);
        // For a size of 120 by 26, the area is x 93 to 118 and y 2 to 24. dx = ceil(4.5) = 5 and
        // dy = ceil(7) = 7, so the chevron spans x 98 to 113 and y 9 to 17, with its tip at
        // (105.5, 17).
        const qreal dx = std::ceil((25.0 - 18.0) / 2.0 + 1.0);
        const qreal dy = std::ceil(((size.height() - 4.0) - 10.0) / 2.0 + 1.0);
        const QRectF r = area.adjusted(dx, dy, -dx, -dy);
        // A chevron pointing down: both strokes meet at the bottom middle.
        QPainterPath path;
        path.moveTo(r.left(), r.top());
        path.lineTo(r.center().x(), r.bottom());
        path.lineTo(r.right(), r.top());
        arrowPath_ = path;
    }
    return *arrowPath_;
}

QRectF TVKQZStylePopUpButtonCell::titleRect(const QSizeF &size, const ControlState &state) {
    if (textSize_.isEmpty()) {
        const QFontMetricsF metrics(state.font);
        // An empty title is measured by sample letters, so the rectangle keeps a usable height.
        textSize_ = state.title.isEmpty() ? metrics.boundingRect(QStringLiteral("Xg")).size()
                                          : QSizeF(metrics.horizontalAdvance(state.title), metrics.height());
    }
    const QRectF area = textArea(size);
    // At 120 by 26 with text 16 high, the text area is 90 by 22, which gives x 6, y 2 + 3 = 5,
    // width 78 and height 16. The title ends at 84, short of the divider at 93. toAlignedRect
    // widens fractions outward to whole pixels.
    return QRectF(6, area.y() + (area.height() - textSize_.height()) / 2.0, area.width() - 12, textSize_.height())
        .toAlignedRect();
}

void TVKQZStylePopUpButtonCell::drawWithFrame(QPainter &painter, const QRectF &bounds, const ControlState &state) {
    const QSizeF size = bounds.size();
    const Colors c = colorsFor(state);
    painter.save();
    painter.fillRect(bounds, c.background);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(c.border, 2.0));
    // Inset by 1, the 2 wide pen fills exactly the outer two pixels and is not cut off at the
    // edge.
    painter.drawRect(bounds.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(c.border, 1.0));
    // The left edge of arrowArea, so the line separates the title from the chevron.
    const qreal dividerX = size.width() - 27;
    painter.drawLine(QPointF(dividerX, 2), QPointF(dividerX, size.height() - 2));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(c.chevron, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // Called before titleRect, so that a size change has already emptied the cache when the title
    // is measured.
    painter.drawPath(arrowPath(size));
    painter.setFont(state.font);
    painter.setPen(c.title);
    const QRectF title = titleRect(size, state);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(state.font).elidedText(state.title, Qt::ElideRight, title.width()));
    // Painted last, so the ring lies over the frame and the background.
    if (state.showsFirstResponder) {
        QPainterPath mask;
        mask.addRect(bounds.adjusted(1, 1, -1, -1));
        TVKCellExtension::fillFocusRingMask(painter, mask);
    }
    painter.restore();
}

} // namespace pravon
