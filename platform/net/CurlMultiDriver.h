// The libcurl multi handle of one thread, driven by that thread's Qt event dispatcher: libcurl's
// socket callback becomes socket notifiers, its timer callback a single-shot timer. After every
// step of libcurl it hands what the transfers produced to their streams, outside libcurl.
// Lives on (and is used only on) its thread; made on first use, ended with the thread. Owns the
// multi handle and with it the thread's connection cache.
//
// A stream may still be closed or destroyed on another thread (its owner let the last reference
// go there). Such a stream is not touched from that thread: under the link's lock, which the
// driver holds whenever libcurl runs, its handle is made inert and handed to the driver, which
// takes it out of the multi handle on its own thread.
#pragma once

#include "platform/net/CurlLibrary.h"

#include <QByteArray>
#include <QMetaObject>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace pravon {

class HttpReadStream;

class CurlMultiDriver {
public:
    // What a stream keeps to reach its driver from any thread. The mutex is held while libcurl
    // runs and while the driver hands results to its streams; driver is null once it has ended.
    struct Link {
        std::recursive_mutex mutex;
        CurlMultiDriver *driver = nullptr;
    };

    // The caller has loaded libcurl (CurlLibrary::load); the driver calls it through that table.
    static CurlMultiDriver &forCurrentThread(const CurlLibrary &curl);
    ~CurlMultiDriver();

    const std::shared_ptr<Link> &link() const { return link_; }
    bool isOnItsThread() const { return std::this_thread::get_id() == thread_; }

    bool add(HttpReadStream *stream, CURL *easy);
    // On the driver's thread, with the link's lock held.
    void remove(HttpReadStream *stream, CURL *easy);
    // From another thread, with the link's lock held: the stream is gone from the driver at once;
    // its handle (with the header list and the body it reads) is ended later on the driver's thread.
    void adopt(HttpReadStream *stream, CURL *easy, curl_slist *headers, QByteArray body);

private:
    explicit CurlMultiDriver(const CurlLibrary &curl);
    static int socketCallback(CURL *easy, curl_socket_t s, int what, void *userp, void *socketp);
    static int timerCallback(CURLM *multi, long timeoutMs, void *userp);
    void action(curl_socket_t s, int events);
    void collectFinished();
    void deliverAll();

    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    void unwatch(curl_socket_t s);
    void endAdopted();

    struct Adopted {
        CURL *easy = nullptr;
        curl_slist *headers = nullptr;
        QByteArray body;
    };

    const CurlLibrary &curl_;
    CURLM *multi_ = nullptr;
    QTimer *timer_ = nullptr;
    // Ends the driver when its QThread finishes; undone when the driver ends first (the connection
    // holds the thread's Qt data, which would then outlive an adopted thread).
    QMetaObject::Connection threadFinished_;
    std::map<curl_socket_t, Watch> watches_;
    std::set<HttpReadStream *> streams_;
    std::vector<Adopted> adopted_;
    std::shared_ptr<Link> link_ = std::make_shared<Link>();
    std::thread::id thread_ = std::this_thread::get_id();
};

} // namespace pravon
