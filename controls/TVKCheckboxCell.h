// Check boxes drawn from the kit's own images (plain, hover, disabled, each checked or not; the
// pressed look darkens the image), with the focus ring around the image only. The image sits 4
// points in from the left, vertically centred; the title follows titleXOffset + 4 further right.
// Main thread only.
#pragma once

#include "controls/TVKButtonCell.h"

#include <QColor>
#include <QImage>

namespace pravon {

class TVKCheckboxCell : public TVKButtonCell {
public:
    // The image name for a state; "on" is the on state only (mixed draws as off).
    static QString imageNameFor(bool enabled, bool hovered, int state);
    QString imageName() const { return imageNameFor(isEnabled(), com_qz_tarvik_mouseInside(), state()); }

    virtual qreal titleXOffset() const { return 4.0; }
    // Where the image is drawn in `frame` (the control's bounds).
    virtual QRectF imageRectForBounds(const QRectF &bounds) const;
    QRectF titleRectForBounds(const QRectF &bounds) const;
    // The rectangle of the last drawing's image.
    QRectF currentImageFrame() const { return currentImageFrame_; }

    // The inherited size with titleXOffset + 4 added for a title, then at least 26 each way.
    QSizeF adjustIntrinsicContentSize(QSizeF size) const;
    // 4 more on the left.
    static QMarginsF adjustAlignmentRectInsets(QMarginsF insets) { return insets + QMarginsF(4, 0, 0, 0); }
    QSizeF cellSize() const override { return adjustIntrinsicContentSize(plainCheckboxSize()); }

    // The colour the title is drawn in.
    virtual QColor titleColor() const;
    void drawWithFrame(QPainter &painter, const QRectF &frame) override;

protected:
    // The image and title of a plain check box, side by side.
    QSizeF plainCheckboxSize() const;
    QSizeF imageSize() const;

private:
    QRectF currentImageFrame_;
};

} // namespace pravon
