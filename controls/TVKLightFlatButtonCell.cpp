#include "controls/TVKLightFlatButtonCell.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace pravon {

QColor TVKLightFlatButtonCell::backgroundColor() {
    return QColor(0, 150, 214);
}

QColor TVKLightFlatButtonCell::disabledBackgroundColor() {
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::ButtonText);
}

QColor TVKLightFlatButtonCell::titleColor() const {
    return QColor(0, 60, 84);
}

void TVKLightFlatButtonCell::drawBackgroundWithPath(QPainter &painter, const QPainterPath &path) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outlineColor(), 1.0));
    painter.drawPath(path);
    painter.restore();
}

} // namespace pravon
