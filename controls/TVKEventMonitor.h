// An application-local event monitor: while it exists it sees every event of the chosen types
// that the application dispatches to any of its windows and widgets, before the receiver does,
// and swallows the event when its handler answers true. Main thread only; it installs itself on
// the application and removes itself when destroyed (also from within its own handler); owns its
// handler.
#pragma once

#include <QEvent>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

namespace pravon {

class TVKEventMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QObject *receiver, QEvent *event)>;
    TVKEventMonitor(QSet<QEvent::Type> types, Handler handler);
    ~TVKEventMonitor() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSet<QEvent::Type> types_;
    // Shared so that a handler that destroys its monitor finishes on its own copy.
    std::shared_ptr<Handler> handler_;
};

} // namespace pravon
