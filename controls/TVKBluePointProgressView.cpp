/*
 * Paints one antialiased dot over a translucent background, at an opacity that a property
 * animation can drive through alphaValue.
 */
#include "controls/TVKBluePointProgressView.h"

#include <QPainter>

namespace pravon {

TVKBluePointProgressView::TVKBluePointProgressView(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TVKBluePointProgressView::setAlphaValue(double alpha) {
    // Values outside the range are limited, so an overshoot to 1.2 is stored as 1.0.
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    update();
}

void TVKBluePointProgressView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(QRectF(rect()));
}

} // namespace pravon
