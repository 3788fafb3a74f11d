/*
 * Paints the exposed area solid white.
 */
#include "controls/TVKWhiteBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

namespace pravon {

TVKWhiteBackgroundView::TVKWhiteBackgroundView(QWidget *parent) : QWidget(parent) {
    // Qt then skips erasing the background, so paintEvent must cover the exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVKWhiteBackgroundView::paintEvent(QPaintEvent *event) {
    QPainter(this).fillRect(event->rect(), Qt::white);
}

} // namespace pravon
