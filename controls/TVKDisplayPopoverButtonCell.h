// A button cell drawn like a pop-up through its TVKPopupCellHelper (the on state counts as
// pressed): a click outside the pop-up-like content is not taken; its preferred width is the
// helper's. Main thread only; owns its helper.
#pragma once

#include "controls/TVKButtonCell.h"
#include "controls/TVKPopupCellHelper.h"

namespace pravon {

class TVKDisplayPopoverButtonCell : public TVKButtonCell {
public:
    TVKDisplayPopoverButtonCell();
    TVKDisplayPopoverButtonCell(const TVKDisplayPopoverButtonCell &) = delete;
    TVKDisplayPopoverButtonCell &operator=(const TVKDisplayPopoverButtonCell &) = delete;

    TVKPopupCellHelper *helper() { return &helper_; }
    void setTitle(const QString &title) override;
    void setFont(const QFont &font) override;
    void setCom_qz_tarvik_mouseInsideContent(bool inside) { helper_.setMouseInside(inside); }
    qreal preferredWidth(const QRectF &bounds) { return helper_.preferredWidth(bounds); }

    bool trackMouse(const QPointF &point, const QRectF &bounds) override {
        return helper_.isMouseInsideContent(point, bounds);
    }
    void drawWithFrame(QPainter &painter, const QRectF &frame) override;

private:
    TVKPopupCellHelper helper_;
};

} // namespace pravon
