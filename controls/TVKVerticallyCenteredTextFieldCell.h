// Text placed in the vertical middle of its rectangle: when the rectangle is taller than the
// text needs (by more than 0.1), it is inset vertically by half the difference. Main thread
// only.
//
// No field of the kit calls this, and none needs to: the kit's fields are QLineEdit and QLabel,
// which already draw their single line in the vertical middle of their contents rectangle
// (Qt::AlignVCenter), which is this rule. It is the computation for code that draws a title into
// a rectangle itself.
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
