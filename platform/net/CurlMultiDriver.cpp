/*
 * Runs a libcurl multi handle for each thread on Qt's event loop. libcurl says through
 * socketCallback and timerCallback which sockets and timeout it waits for; the notifiers and the
 * timer set up there call action(), which steps libcurl, collects finished transfers and lets the
 * streams deliver. Streams come in by add() and leave by remove() on this thread or adopt() from
 * another. The link's mutex covers these steps, and its driver pointer turns null when the driver
 * ends.
 */
#include "platform/net/CurlMultiDriver.h"

#include "platform/net/HttpReadStream.h"
#include "platform/net/HttpReadStreamPrivate.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <vector>

namespace pravon {

namespace {
thread_local std::unique_ptr<CurlMultiDriver> tDriver;
}

CurlMultiDriver &CurlMultiDriver::forCurrentThread(const CurlLibrary &curl) {
    static std::once_flag once;
    // Global initialisation is per process while drivers are per thread, and it must be done
    // before the constructor calls multi_init.
    std::call_once(once, [&curl] { curl.global_init(CURL_GLOBAL_DEFAULT); });
    if (!tDriver) {
        tDriver.reset(new CurlMultiDriver(curl));
        // A QThread ends its driver while its event dispatcher still exists (a thread Qt adopted
        // ends it earlier, with its thread-local variables, before Qt's own clean-up).
        QThread *t = QThread::currentThread();
        if (t) {
            // The direct connection runs the lambda on the finishing thread, where tDriver is that
            // thread's own driver. A queued one would run on the thread the QThread object lives
            // in and reset the wrong variable.
            tDriver->threadFinished_ =
                QObject::connect(t, &QThread::finished, t, [] { tDriver.reset(); }, Qt::DirectConnection);
        }
    }
    return *tDriver;
}

CurlMultiDriver::CurlMultiDriver(const CurlLibrary &curl) : curl_(curl) {
    link_->driver = this;
    multi_ = curl_.multi_init();
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMultiDriver::socketCallback);
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_.multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::timerCallback);
    curl_.multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_ = new QTimer;
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, [this] { action(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMultiDriver::~CurlMultiDriver() {
    QObject::disconnect(threadFinished_);
    std::lock_guard<std::recursive_mutex> lock(link_->mutex);
    // Walks a copy, because remove() and adopt() erase from streams_ and would invalidate the
    // iterator.
    for (HttpReadStream *s : std::set<HttpReadStream *>(streams_))
        s->close();
    // Easy handles have to leave the multi handle before multi_cleanup.
    endAdopted();
    link_->driver = nullptr;
    for (auto &[s, w] : watches_) {
        delete w.read;
        delete w.write;
    }
    // Emptied so that a socket callback during multi_cleanup finds no deleted notifier. The timer
    // is deleted after the cleanup for the same reason: timerCallback uses it.
    watches_.clear();
    curl_.multi_cleanup(multi_);
    delete timer_;
}

bool CurlMultiDriver::add(HttpReadStream *stream, CURL *easy) {
    std::lock_guard<std::recursive_mutex> lock(link_->mutex);
    if (curl_.multi_add_handle(multi_, easy) != CURLM_OK)
        return false;
    // Registered only once libcurl has accepted the handle, so a failed add leaves streams_
    // unchanged.
    streams_.insert(stream);
    return true;
}

void CurlMultiDriver::remove(HttpReadStream *stream, CURL *easy) {
    streams_.erase(stream);
    curl_.multi_remove_handle(multi_, easy);
}

namespace {
// Claims every byte as taken; a different count would make libcurl fail the transfer with a write
// error.
size_t discardBytes(char *, size_t size, size_t count, void *) {
    return size * count;
}
// Ends an upload that still asks for body bytes, since the stream that supplied them is gone.
size_t abortRead(char *, size_t, size_t, void *) {
    return CURL_READFUNC_ABORT;
}
} // namespace

void CurlMultiDriver::adopt(HttpReadStream *stream, CURL *easy, curl_slist *headers, QByteArray body) {
    // libcurl is not running (the caller holds the lock): the handle can be changed from here.
    // From now on what it receives goes nowhere and it names no stream.
    curl_.easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
    curl_.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &discardBytes);
    curl_.easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discardBytes);
    curl_.easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    curl_.easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, nullptr);
    curl_.easy_setopt(easy, CURLOPT_SOCKOPTDATA, nullptr);
    curl_.easy_setopt(easy, CURLOPT_READFUNCTION, &abortRead);
    curl_.easy_setopt(easy, CURLOPT_READDATA, nullptr);
    streams_.erase(stream);
    // The header list and body are kept with the handle because it may refer to them until it is
    // cleaned up.
    adopted_.push_back({easy, headers, std::move(body)});
    // timer_ is the context object, so the queued call runs on the driver's thread. If the driver
    // ends first, its destructor has already called endAdopted(); the captured link keeps the
    // mutex alive for a call still under way.
    QMetaObject::invokeMethod(
        timer_,
        [link = link_] {
            std::lock_guard<std::recursive_mutex> lock(link->mutex);
            if (link->driver)
                link->driver->endAdopted();
        },
        Qt::QueuedConnection);
}

// Call with the link's lock held. The header list is freed only after the handle that uses it, and
// clear() then releases the bodies.
void CurlMultiDriver::endAdopted() {
    for (Adopted &a : adopted_) {
        curl_.multi_remove_handle(multi_, a.easy);
        curl_.easy_cleanup(a.easy);
        curl_.slist_free_all(a.headers);
    }
    adopted_.clear();
}

void CurlMultiDriver::unwatch(curl_socket_t s) {
    auto it = watches_.find(s);
    if (it == watches_.end())
        return;
    for (QSocketNotifier *n : {it->second.read, it->second.write}) {
        if (n) {
            n->setEnabled(false);
            // Not deleted at once: this can run inside the notifier's own activated signal, by way
            // of action() and socketCallback.
            n->deleteLater();
        }
    }
    watches_.erase(it);
}

int CurlMultiDriver::socketCallback(CURL *, curl_socket_t s, int what, void *userp, void *) {
    auto *self = static_cast<CurlMultiDriver *>(userp);
    if (what == CURL_POLL_REMOVE) {
        self->unwatch(s);
        return 0;
    }
    // Creates an entry with null notifiers the first time a socket is reported. Later changes only
    // switch them: going from CURL_POLL_IN to CURL_POLL_OUT disables the read notifier and keeps
    // it for reuse.
    Watch &w = self->watches_[s];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(qintptr(s), QSocketNotifier::Read);
        QObject::connect(w.read, &QSocketNotifier::activated, [self, s] { self->action(s, CURL_CSELECT_IN); });
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(qintptr(s), QSocketNotifier::Write);
        QObject::connect(w.write, &QSocketNotifier::activated, [self, s] { self->action(s, CURL_CSELECT_OUT); });
    }
    if (w.read)
        w.read->setEnabled(wantRead);
    if (w.write)
        w.write->setEnabled(wantWrite);
    return 0;
}

int CurlMultiDriver::timerCallback(CURLM *, long timeoutMs, void *userp) {
    auto *self = static_cast<CurlMultiDriver *>(userp);
    // A negative timeout means no timer is wanted. Others are capped at a day, 86,400,000 ms, so
    // that the conversion to int cannot overflow; 0 fires from the event loop, not inside this
    // callback.
    if (timeoutMs < 0)
        self->timer_->stop();
    else
        self->timer_->start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void CurlMultiDriver::action(curl_socket_t s, int events) {
    // Held through delivery as well; the mutex is recursive, so a client callback that leads to
    // add() on this thread can lock it again.
    std::lock_guard<std::recursive_mutex> lock(link_->mutex);
    int running = 0;
    curl_.multi_socket_action(multi_, s, events, &running);
    collectFinished();
    deliverAll();
}

void CurlMultiDriver::collectFinished() {
    int left = 0;
    while (CURLMsg *m = curl_.multi_info_read(multi_, &left)) {
        if (m->msg != CURLMSG_DONE)
            continue;
        HttpReadStream::Private *p = nullptr;
        curl_.easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &p);
        // Null for an adopted handle, whose clean-up is left to endAdopted().
        if (p)
            p->finish(m->data.result);
    }
}

void CurlMultiDriver::deliverAll() {
    // A client may open, close or destroy streams from its callbacks: walk a copy and skip the
    // streams that are gone.
    const std::vector<HttpReadStream *> snapshot(streams_.begin(), streams_.end());
    for (HttpReadStream *s : snapshot) {
        // A callback may have ended this driver. tDriver is compared first because it is not a
        // member and can be read even then; link_ can be read only if the driver still exists.
        if (tDriver.get() != this || link_->driver != this)
            return;
        // The pointer is only looked up, not followed, until it is known to be registered. Streams
        // opened during the walk wait for a later action().
        if (streams_.count(s))
            s->deliver();
    }
}

} // namespace pravon
