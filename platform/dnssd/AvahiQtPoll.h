// Avahi's main-loop abstraction (AvahiPoll) on the Qt event dispatcher of one thread: file
// watches become QSocketNotifiers and time-outs single-shot QTimers, so that the thread's run
// loop (RunLoop::runOnce, any event processing) drives the Avahi client.
//
// Threads: made, used and destroyed on one thread, the one whose events drive it; not destroyed
// from inside one of its callbacks. Owns: the
// watches and time-outs Avahi makes through it (freed by Avahi, or at destruction). The library's
// table it reads time-outs with outlives it (a loaded table lives as long as the program).
#pragma once

#include <avahi-common/watch.h>

#include <set>
#include <vector>

class QObject;

namespace pravon {

struct AvahiLibrary;

class AvahiQtPoll {
public:
    explicit AvahiQtPoll(const AvahiLibrary &avahi);
    ~AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll &) = delete;
    AvahiQtPoll &operator=(const AvahiQtPoll &) = delete;

    const AvahiPoll *poll() const { return &api_; }
    // Whether one of Avahi's callbacks is running through this poll now.
    bool isFiring() const { return firing_ > 0; }

    struct Watch;
    struct Timeout;

private:
    static AvahiWatch *watchNew(const AvahiPoll *api, int fd, AvahiWatchEvent event,
                                AvahiWatchCallback callback, void *userdata);
    static void watchUpdate(AvahiWatch *watch, AvahiWatchEvent event);
    static AvahiWatchEvent watchGetEvents(AvahiWatch *watch);
    static void watchFree(AvahiWatch *watch);
    static AvahiTimeout *timeoutNew(const AvahiPoll *api, const struct timeval *tv,
                                    AvahiTimeoutCallback callback, void *userdata);
    static void timeoutUpdate(AvahiTimeout *timeout, const struct timeval *tv);
    static void timeoutFree(AvahiTimeout *timeout);

    // Deletes the Qt objects of watches and time-outs freed while one of them was firing.
    void buryDead();

    const AvahiLibrary &avahi_;
    AvahiPoll api_{};
    std::set<Watch *> watches_;
    std::set<Timeout *> timeouts_;
    std::vector<QObject *> graveyard_;
    int firing_ = 0;
};

} // namespace pravon
