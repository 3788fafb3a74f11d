#include "controls/TVKFlatButtonCell.h"

#include "controls/TVKControlColorsCollection.h"

#include <QPainter>
#include <algorithm>

namespace pravon {

QColor TVKFlatButtonCell::backgroundBlueColor() { return controlColours().backgroundBlueColor(); }
QColor TVKFlatButtonCell::backgroundBlueHoverColor() { return controlColours().backgroundBlueHoverColor(); }
QColor TVKFlatButtonCell::backgroundGrayColor() { return controlColours().backgroundGrayColor(); }
QColor TVKFlatButtonCell::backgroundGrayHoverColor() { return controlColours().backgroundGrayHoverColor(); }
QColor TVKFlatButtonCell::disabledBackgroundColor() { return controlColours().disabledBackgroundColor(); }

QColor TVKFlatButtonCell::backgroundColor() const {
    const bool grey = com_qz_tarvik_buttonKind() == 1;
    if (com_qz_tarvik_mouseInside())
        return grey ? backgroundGrayHoverColor() : backgroundBlueHoverColor();
    return grey ? backgroundGrayColor() : backgroundBlueColor();
}

QColor TVKFlatButtonCell::fillColor() const {
    return isEnabled() ? backgroundColor() : disabledBackgroundColor();
}

void TVKFlatButtonCell::drawBackgroundWithPath(QPainter &painter, const QPainterPath &path) {
    painter.fillPath(path, fillColor());
}

QSizeF TVKFlatButtonCell::cellSize() const {
    const QSizeF inherited = TVKBaseFlatButtonCell::cellSize();
    return {std::max({100.0, titleWidth() + 44.0, inherited.width()}), inherited.height()};
}

} // namespace pravon
