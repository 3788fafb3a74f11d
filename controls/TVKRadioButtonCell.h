// Radio buttons drawn from the kit's own images (selected, unselected, hovered, disabled; the
// pressed look darkens the image), centred in the image rectangle, with an oval focus ring
// around the image. Main thread only.
#pragma once

#include "controls/TVKButtonCell.h"

#include <QColor>
#include <QImage>

namespace pravon {

class TVKRadioButtonCell : public TVKButtonCell {
public:
    // The image name for a state; a disabled radio shows its state without hover.
    static QString imageNameFor(bool enabled, bool hovered, int state);
    virtual QString imageForState(int state) const {
        return imageNameFor(isEnabled(), com_qz_tarvik_mouseInside(), state);
    }

    // The rectangle the image is centred in.
    virtual QRectF imageRectForBounds(const QRectF &bounds) const;
    virtual QRectF titleRectForBounds(const QRectF &bounds) const;
    QRectF currentImageFrame() const { return currentImageFrame_; }

    virtual QColor titleColor() const;
    void drawWithFrame(QPainter &painter, const QRectF &frame) override;

protected:
    QSizeF imageSize() const;

private:
    QRectF currentImageFrame_;
};

} // namespace pravon
