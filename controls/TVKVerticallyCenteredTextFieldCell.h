// Text placed in the vertical middle of its rectangle: when the rectangle is taller than the
// text needs (by more than 0.1), it is inset vertically by half the difference. Main thread
// only.
#pragma once

#include <QRectF>

namespace pravon {

class TVKVerticallyCenteredTextFieldCell {
public:
    static QRectF titleRectForBounds(const QRectF &rect, qreal neededHeight) {
        if (rect.height() - neededHeight <= 0.1)
            return rect.toAlignedRect();
        const qreal inset = (rect.height() - neededHeight) / 2.0;
        return rect.adjusted(0, inset, 0, -inset).toAlignedRect();
    }
};

} // namespace pravon
