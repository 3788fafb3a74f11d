#include "controls/TVKEventMonitor.h"

#include <QCoreApplication>

namespace pravon {

TVKEventMonitor::TVKEventMonitor(QSet<QEvent::Type> types, Handler handler)
    : types_(std::move(types)), handler_(std::make_shared<Handler>(std::move(handler))) {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

TVKEventMonitor::~TVKEventMonitor() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TVKEventMonitor::eventFilter(QObject *watched, QEvent *event) {
    if (!types_.contains(event->type()) || !*handler_)
        return false;
    const std::shared_ptr<Handler> handler = handler_;
    return (*handler)(watched, event);
}

} // namespace pravon
