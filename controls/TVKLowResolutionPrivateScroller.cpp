#include "controls/TVKLowResolutionPrivateScroller.h"

#include "platform/foundation/NotificationCenter.h"

#include <QEvent>

namespace pravon {

TVKLowResolutionPrivateScroller::TVKLowResolutionPrivateScroller(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent) {}

bool TVKLowResolutionPrivateScroller::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        NotificationCenter::defaultCenter().post(Notification, static_cast<const TVKLowResolutionPrivateScroller *>(this));
        break;
    default:
        break;
    }
    return QScrollBar::event(event);
}

} // namespace pravon
