#include "controls/TVKPopoverBackgroundView.h"

#include "controls/TVKControlColorsCollection.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace pravon {

TVKPopoverBackgroundView::TVKPopoverBackgroundView(QWidget *parent) : QWidget(parent) {
    if (parent)
        prepareWindow(window());
}

void TVKPopoverBackgroundView::prepareWindow(QWidget *window) {
    if (!window || window->isVisible())
        return;
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setWindowFlag(Qt::NoDropShadowWindowHint, true);
    window->setAttribute(Qt::WA_TranslucentBackground, true);
}

bool TVKPopoverBackgroundView::event(QEvent *event) {
    if (event->type() == QEvent::ParentChange && window() != this)
        prepareWindow(window());
    return QWidget::event(event);
}

void TVKPopoverBackgroundView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), TVKControlColorsCollection::sharedCollection().borderDefaultColor());
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    painter.fillPath(inner, Qt::white);
}

} // namespace pravon
