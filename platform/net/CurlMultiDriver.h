// The libcurl multi handle of one thread, driven by that thread's Qt event dispatcher: libcurl's
// socket callback becomes socket notifiers, its timer callback a single-shot timer. After every
// step of libcurl it hands what the transfers produced to their streams, outside libcurl.
// Lives on (and is used only on) its thread; made on first use, ended with the thread. Owns the
// multi handle and with it the thread's connection cache.
#pragma once

#include <curl/curl.h>
#include <map>
#include <memory>
#include <set>

class QSocketNotifier;
class QTimer;

namespace pravon {

class HttpReadStream;

class CurlMultiDriver {
public:
    static CurlMultiDriver &forCurrentThread();
    ~CurlMultiDriver();

    bool add(HttpReadStream *stream, CURL *easy);
    void remove(HttpReadStream *stream, CURL *easy);

private:
    CurlMultiDriver();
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

    CURLM *multi_ = nullptr;
    QTimer *timer_ = nullptr;
    std::map<curl_socket_t, Watch> watches_;
    std::set<HttpReadStream *> streams_;
    int depth_ = 0;
};

} // namespace pravon
