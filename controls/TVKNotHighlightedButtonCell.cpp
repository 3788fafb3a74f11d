#include "controls/TVKNotHighlightedButtonCell.h"

#include "controls/TVKCellExtension.h"
#include "controls/TVKCellImages.h"

#include <QPainter>
#include <QPainterPath>

namespace pravon {

QImage TVKNotHighlightedButtonCell::shownImage() const {
    return drawsHighlighted() ? TVKCellImages::highlightedImageWithImage(image_) : image_;
}

QSizeF TVKNotHighlightedButtonCell::cellSize() const {
    return image_.isNull() ? inheritedCellSize() : image_.deviceIndependentSize();
}

void TVKNotHighlightedButtonCell::drawWithFrame(QPainter &painter, const QRectF &frame) {
    const QSizeF size = image_.deviceIndependentSize();
    const QRectF target(frame.center().x() - size.width() / 2.0, frame.center().y() - size.height() / 2.0, size.width(),
                        size.height());
    painter.drawImage(target, shownImage());
    if (showsFirstResponder()) {
        QPainterPath mask;
        mask.addRect(target);
        TVKCellExtension::fillFocusRingMask(painter, mask);
    }
}

} // namespace pravon
