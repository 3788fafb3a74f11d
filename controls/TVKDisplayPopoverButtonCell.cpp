#include "controls/TVKDisplayPopoverButtonCell.h"

#include "controls/TVKCellExtension.h"

#include <QPainter>

namespace pravon {

TVKDisplayPopoverButtonCell::TVKDisplayPopoverButtonCell() {
    helper_.setParentCell(this);
    helper_.setDrawBackgroundInOnState(true);
}

void TVKDisplayPopoverButtonCell::setTitle(const QString &title) {
    if (title == this->title())
        return;
    TVKButtonCell::setTitle(title);
    helper_.refreshLayout();
}

void TVKDisplayPopoverButtonCell::setFont(const QFont &font) {
    if (font == this->font())
        return;
    TVKButtonCell::setFont(font);
    helper_.refreshLayout();
}

void TVKDisplayPopoverButtonCell::drawWithFrame(QPainter &painter, const QRectF &frame) {
    helper_.setMouseInside(com_qz_tarvik_mouseInside());
    helper_.drawWithFrame(painter, frame);
    if (showsFirstResponder())
        TVKCellExtension::fillFocusRingMask(painter, helper_.frameShape(frame));
}

} // namespace pravon
