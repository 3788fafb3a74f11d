/*
 * Lets Avahi wait for sockets and times through Qt objects. Avahi reaches the static functions
 * through the table in api_; each new watch or time-out becomes a heap record, kept in a set of
 * its poll and handed back as an opaque pointer. A Qt signal then runs Avahi's callback with
 * firing_ raised. Records freed meanwhile go at once, but their Qt objects wait in graveyard_
 * until no callback is running.
 */
#include "platform/dnssd/AvahiQtPoll.h"

#include "platform/dnssd/AvahiLibrary.h"

#include <QSocketNotifier>
#include <QTimer>

namespace pravon {

// Avahi may free a watch or time-out from inside a callback (its own or another's), while Qt is
// still delivering the signal of its notifier or timer. The Qt object is then disconnected at
// once and deleted at the next callback or when the poll goes.
struct AvahiQtPoll::Watch {
    AvahiQtPoll *poll = nullptr;
    int fd = -1;
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    // The event delivered last, not the events asked for; zero until the watch first fires.
    AvahiWatchEvent lastEvents = AvahiWatchEvent(0);
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;

    // Replaces the whole mask, so leaving out AVAHI_WATCH_OUT turns the write notifier off. That
    // matters because a socket is nearly always writable and would otherwise wake the loop again
    // and again. Hang-ups and errors have no notifier of their own and are waited for through the
    // read side.
    void update(AvahiWatchEvent event) {
        if (read)
            read->setEnabled(event & (AVAHI_WATCH_IN | AVAHI_WATCH_HUP | AVAHI_WATCH_ERR));
        if (write)
            write->setEnabled(event & AVAHI_WATCH_OUT);
    }
    void fire(AvahiWatchEvent event) {
        // The callback may free this watch, so the poll is kept in a local and no member is
        // touched after the call.
        AvahiQtPoll *owner = poll;
        owner->buryDead();
        lastEvents = event;
        ++owner->firing_;
        callback(reinterpret_cast<AvahiWatch *>(this), fd, event, userdata);
        --owner->firing_;
    }
};

struct AvahiQtPoll::Timeout {
    AvahiQtPoll *poll = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    QTimer *timer = nullptr;

    void update(const struct timeval *tv) {
        timer->stop();
        if (!tv)
            return;
        // The time-out is absolute (gettimeofday time); a past one fires at the next pass.
        const AvahiUsec remaining = -poll->avahi_.age(tv);
        // age() is negative for a time still to come, hence the sign change above. Microseconds
        // are rounded up to milliseconds so that the timer does not fire early: 1500 becomes 2.
        // The cap of one day keeps the value within an int.
        timer->start(remaining <= 0 ? 0 : int(qMin<AvahiUsec>((remaining + 999) / 1000, 24 * 3600 * 1000)));
    }
};

AvahiQtPoll::AvahiQtPoll(const AvahiLibrary &avahi) : avahi_(avahi) {
    // The static functions find their way back to this object through userdata.
    api_.userdata = this;
    api_.watch_new = &AvahiQtPoll::watchNew;
    api_.watch_update = &AvahiQtPoll::watchUpdate;
    api_.watch_get_events = &AvahiQtPoll::watchGetEvents;
    api_.watch_free = &AvahiQtPoll::watchFree;
    api_.timeout_new = &AvahiQtPoll::timeoutNew;
    api_.timeout_update = &AvahiQtPoll::timeoutUpdate;
    api_.timeout_free = &AvahiQtPoll::timeoutFree;
}

AvahiQtPoll::~AvahiQtPoll() {
    // Whatever Avahi did not free (it frees everything when its client is freed first).
    for (Watch *watch : std::set<Watch *>(watches_))
        watchFree(reinterpret_cast<AvahiWatch *>(watch));
    // Walks a copy, because timeoutFree() erases from timeouts_.
    for (Timeout *timeout : std::set<Timeout *>(timeouts_))
        timeoutFree(reinterpret_cast<AvahiTimeout *>(timeout));
    buryDead();
}

void AvahiQtPoll::buryDead() {
    // Callbacks can nest, and an outer one may still be inside the signal of an object waiting
    // here.
    if (firing_ > 0)
        return;
    std::vector<QObject *> dead;
    dead.swap(graveyard_);
    for (QObject *object : dead)
        delete object;
}

AvahiWatch *AvahiQtPoll::watchNew(const AvahiPoll *api, int fd, AvahiWatchEvent event,
                                  AvahiWatchCallback callback, void *userdata) {
    auto *self = static_cast<AvahiQtPoll *>(api->userdata);
    auto *watch = new Watch;
    watch->poll = self;
    watch->fd = fd;
    watch->callback = callback;
    watch->userdata = userdata;
    watch->read = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
    watch->write = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write);
    QObject::connect(watch->read, &QSocketNotifier::activated, watch->read,
                     [watch] { watch->fire(AVAHI_WATCH_IN); });
    QObject::connect(watch->write, &QSocketNotifier::activated, watch->write,
                     [watch] { watch->fire(AVAHI_WATCH_OUT); });
    // A new QSocketNotifier starts enabled, so both are set to the requested events before the
    // loop runs again.
    watch->update(event);
    self->watches_.insert(watch);
    return reinterpret_cast<AvahiWatch *>(watch);
}

void AvahiQtPoll::watchUpdate(AvahiWatch *w, AvahiWatchEvent event) {
    reinterpret_cast<Watch *>(w)->update(event);
}

AvahiWatchEvent AvahiQtPoll::watchGetEvents(AvahiWatch *w) {
    return reinterpret_cast<Watch *>(w)->lastEvents;
}

void AvahiQtPoll::watchFree(AvahiWatch *w) {
    auto *watch = reinterpret_cast<Watch *>(w);
    watch->poll->watches_.erase(watch);
    AvahiQtPoll *owner = watch->poll;
    for (QSocketNotifier *notifier : {watch->read, watch->write}) {
        notifier->setEnabled(false);
        QObject::disconnect(notifier, nullptr, nullptr, nullptr);
        if (owner->firing_ > 0)
            owner->graveyard_.push_back(notifier);
        else
            delete notifier;
    }
    // The record can go even during its own callback, since fire() uses only the poll afterwards.
    delete watch;
}

AvahiTimeout *AvahiQtPoll::timeoutNew(const AvahiPoll *api, const struct timeval *tv,
                                      AvahiTimeoutCallback callback, void *userdata) {
    auto *self = static_cast<AvahiQtPoll *>(api->userdata);
    auto *timeout = new Timeout;
    timeout->poll = self;
    timeout->callback = callback;
    timeout->userdata = userdata;
    timeout->timer = new QTimer;
    timeout->timer->setSingleShot(true);
    timeout->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timeout->timer, &QTimer::timeout, timeout->timer, [timeout] {
        // As in Watch::fire(): the callback may free the time-out, so the poll is read beforehand.
        AvahiQtPoll *owner = timeout->poll;
        owner->buryDead();
        ++owner->firing_;
        timeout->callback(reinterpret_cast<AvahiTimeout *>(timeout), timeout->userdata);
        --owner->firing_;
    });
    // A null time leaves the timer stopped until timeoutUpdate() gives it one.
    timeout->update(tv);
    self->timeouts_.insert(timeout);
    return reinterpret_cast<AvahiTimeout *>(timeout);
}

void AvahiQtPoll::timeoutUpdate(AvahiTimeout *t, const struct timeval *tv) {
    reinterpret_cast<Timeout *>(t)->update(tv);
}

void AvahiQtPoll::timeoutFree(AvahiTimeout *t) {
    auto *timeout = reinterpret_cast<Timeout *>(t);
    timeout->poll->timeouts_.erase(timeout);
    AvahiQtPoll *owner = timeout->poll;
    timeout->timer->stop();
    QObject::disconnect(timeout->timer, nullptr, nullptr, nullptr);
    if (owner->firing_ > 0)
        owner->graveyard_.push_back(timeout->timer);
    else
        delete timeout->timer;
    delete timeout;
}

} // namespace pravon
