// A round button: a circle in the default border colour (the hover border colour while
// pressed) with its title or image centred, and an oval focus ring inset 3 from the frame,
// moved by half a point on screens of scale below 1.1 so that it falls on whole pixels. Main
// thread only.
#pragma once

#include "controls/TVKButtonCell.h"

#include <QImage>

namespace pravon {

class TVKRoundButtonCell : public TVKButtonCell {
public:
    QImage image() const { return image_; }
    void setImage(const QImage &image) { image_ = image; }
    // The largest square of `frame`, centred in it: the circle and its focus ring are drawn in it.
    static QRectF squareIn(const QRectF &frame);
    // The oval of the focus ring for a frame drawn at `scale`.
    static QRectF focusOvalRect(const QRectF &frame, qreal scale);

    QSizeF cellSize() const override;
    void drawWithFrame(QPainter &painter, const QRectF &frame) override;

private:
    QImage image_;
};

} // namespace pravon
