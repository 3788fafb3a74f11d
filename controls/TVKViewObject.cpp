/*
 * Forwards a host's events to its delegate, and drawing to the block as well, passing the host in
 * place of itself; with neither set, the calls do nothing.
 */
#include "controls/TVKViewObject.h"

namespace pravon {

void TVKViewObject::drawRect(const QRect &dirtyRect, QPainter &painter) {
    if (delegate_)
        delegate_->drawRect(dirtyRect, host_, painter);
    if (drawingBlock_)
        drawingBlock_(host_, dirtyRect, painter);
}

void TVKViewObject::viewWillMoveToWindow(QWidget *window) {
    if (delegate_)
        delegate_->viewWillMoveToWindow(host_, window);
}

void TVKViewObject::viewDidMoveToWindow() {
    if (delegate_)
        delegate_->viewDidMoveToWindow(host_);
}

void TVKViewObject::updateConstraints() {
    if (delegate_)
        delegate_->updateContraintsInView(host_);
}

// Allowed unless a delegate says no: with none set, every key is allowed.
bool TVKViewObject::animationAllowedForKey(const QString &key) const {
    return !delegate_ || delegate_->isAnimationAllowedForKey(key, host_);
}

} // namespace pravon
