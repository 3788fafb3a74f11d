// An image button that may refuse the pressed look: with canBecomeHighlighted off, pressing it
// leaves its image unchanged; setImage alone turns the pressed look back on. Main thread only.
#pragma once

#include "controls/TVKButtonCell.h"

#include <QImage>

namespace pravon {

class TVKNotHighlightedButtonCell : public TVKButtonCell {
public:
    QImage image() const { return image_; }
    void setImage(const QImage &image) { setImage(image, true); }
    void setImage(const QImage &image, bool canBecomeHighlighted) {
        image_ = image;
        canBecomeHighlighted_ = canBecomeHighlighted;
    }
    bool canBecomeHighlighted() const { return canBecomeHighlighted_; }
    // Whether the pressed look is drawn now.
    bool drawsHighlighted() const { return isHighlighted() && canBecomeHighlighted_; }
    // The image as it is drawn now.
    QImage shownImage() const;

    QSizeF cellSize() const override;
    void drawWithFrame(QPainter &painter, const QRectF &frame) override;

private:
    QImage image_;
    bool canBecomeHighlighted_ = true;
};

} // namespace pravon
