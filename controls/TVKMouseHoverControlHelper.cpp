/*
 * Turns a control's enter, leave, activation and hide events into one hover flag. Every path ends
 * in handleMouseInside, which drops repeats and calls the delegate when the flag flips. The
 * control's events are observed, not consumed.
 */
#include "controls/TVKMouseHoverControlHelper.h"

#include <QCursor>
#include <QEvent>

namespace pravon {

TVKMouseHoverControlHelper::~TVKMouseHoverControlHelper() {
    setParentControl(nullptr, nullptr);
}

// A new delegate for the same control is ignored too; to swap it, detach with null first.
void TVKMouseHoverControlHelper::setParentControl(QWidget *control, TVKMouseHoverControlHelperDelegate *delegate) {
    if (control == parentControl_)
        return;
    if (parentControl_)
        parentControl_->removeEventFilter(this);
    parentControl_ = control;
    delegate_ = delegate;
    if (control)
        control->installEventFilter(this);
}

bool TVKMouseHoverControlHelper::hasTrackingArea() const {
    return parentControl_ && !parentControl_->rect().isEmpty();
}

void TVKMouseHoverControlHelper::mouseEntered() {
    // An enter in an inactive window is dropped here; if the pointer still rests on the control
    // when the window activates, updateMouseHoverState picks it up.
    if (parentControl_ && parentControl_->isActiveWindow() && hasTrackingArea())
        handleMouseInside(true);
}

void TVKMouseHoverControlHelper::mouseExited() {
    handleMouseInside(false);
}

void TVKMouseHoverControlHelper::updateMouseHoverState() {
    if (!parentControl_)
        return;
    const QPoint local = parentControl_->mapFromGlobal(QCursor::pos());
    handleMouseInside(parentControl_->rect().contains(local));
}

void TVKMouseHoverControlHelper::handleMouseInside(bool inside) {
    if (inside == mouseInside_)
        return;
    // Stored before the call, because delegates read isMouseInside() back from the helper while
    // handling the change.
    mouseInside_ = inside;
    if (delegate_)
        delegate_->mouseHoverControlHelperDidChangeMouseState(this);
}

bool TVKMouseHoverControlHelper::eventFilter(QObject *watched, QEvent *event) {
    if (watched != parentControl_)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        mouseEntered();
        break;
    case QEvent::Leave:
        mouseExited();
        break;
    case QEvent::WindowActivate:
        parentWindowDidBecomeKey();
        break;
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        parentWindowDidResignKey();
        break;
    default:
        break;
    }
    return false;
}

} // namespace pravon
