// Flat rounded buttons: a rounded shape (radius 3) inset by 5 from the frame, filled or outlined
// by the subclass, with a white centred title over the whole frame, darkened by 30 % black while
// pressed. The kind 1 means the grey variant, any other value or none the blue one; only the
// interface that places the button sets it. Main thread only.
#pragma once

#include "controls/TVKButtonCell.h"

#include <QColor>
#include <QPainterPath>
#include <optional>

namespace pravon {

class TVKBaseFlatButtonCell : public TVKButtonCell {
public:
    std::optional<int> com_qz_tarvik_buttonKind() const { return buttonKind_; }
    void setCom_qz_tarvik_buttonKind(std::optional<int> kind) { buttonKind_ = kind; }

    virtual QColor titleColor() const;
    static QColor dimmingColor();
    static QPainterPath borderPathForFrame(const QRectF &frame);

    void drawWithFrame(QPainter &painter, const QRectF &frame) override;
    // The plain size, high enough for the title inside the shape (inset 5) with 4 points above
    // and below it.
    QSizeF cellSize() const override;
    // The focus-ring mask: the border shape of the frame inset by 3.
    QPainterPath focusRingMaskForFrame(const QRectF &frame) const;

protected:
    // Draws the background inside the border shape; the base draws nothing.
    virtual void drawBackgroundWithPath(QPainter &painter, const QPainterPath &path);

private:
    std::optional<int> buttonKind_;
};

} // namespace pravon
