// Routes the system's ways of asking the program to quit into the application delegate's quit
// protocol: the termination signals (SIGTERM, SIGINT, SIGHUP) and the end of the desktop
// session. A signal is turned into a quit request on the main thread (through a pipe, so nothing
// but a write happens in the signal handler); a session that ends while the program is busy is
// asked to cancel. A refused request leaves the program running with its busy alert shown.
// Main thread only; one router per process; owns the pipe.
#pragma once

#include <QObject>
#include <QPointer>

class QSessionManager;
class QSocketNotifier;

namespace pravon {

class TVKAppDelegate;

class TVKQuitRequestRouter : public QObject {
    Q_OBJECT
public:
    explicit TVKQuitRequestRouter(TVKAppDelegate *delegate, QObject *parent = nullptr);
    ~TVKQuitRequestRouter() override;

    // Installs the signal handlers and the session hook; false when the pipe cannot be made.
    bool install();
    // What a signal or session end leads to (public for tests).
    void handleQuitSignal(int signalNumber);
    void handleSessionEnd(QSessionManager *manager);

private:
    QPointer<TVKAppDelegate> delegate_;
    QSocketNotifier *notifier_ = nullptr;
    int pipe_[2] = {-1, -1};
};

} // namespace pravon
