// The HttpReadStream backend for a request that needs nothing of libcurl: an HTTP/1.1 exchange
// over a TCP socket of its own, without TLS, proxy or authentication schemes, so that such a
// request does not load libcurl and its TLS chain. canCarry() says which requests these are;
// every other one goes through libcurl as before. A redirection the stream is to follow is not
// followed here: the stream starts the exchange over through libcurl, which follows it.
//
// The request goes out whole (its body framed by Content-Length), the response is read by
// HttpResponseParser (interim responses passed over, the header checked by the shared field
// rules, the body handed on decoded as it arrives) and the connection is closed after it. The
// client hears what it hears from the libcurl backend, with the same URL-loading errors: a refused
// connection as the POSIX error, no connection within kConnectTimeout as TimedOut, a malformed
// header, a broken chunked body or no answer at all as BadServerResponse, a header or body cut
// short or a failing socket as NetworkConnectionLost. It is stricter than libcurl in one way: a
// response header may not exceed HttpResponseParser's limit (libcurl's is larger).
//
// Driven by the run loop (Qt event dispatcher) of the opening thread: socket notifiers and a timer
// made there, every client call made there. May be closed from any thread, like its stream: under
// its lock (held whenever it works for its stream) it forgets the stream at once, and its socket
// and notifiers are ended on the opening thread. Owned (shared) by its stream and, while an event
// is handled or an end is pending, by that.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/HttpReadStream.h"
#include "platform/net/HttpResponseParser.h"

#include <QByteArray>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

class QObject;
class QSocketNotifier;
class QTimer;

namespace pravon {

class PlainHttpTransfer : public std::enable_shared_from_this<PlainHttpTransfer> {
public:
    // libcurl's own connect time-out, which the other backend leaves as it is.
    static constexpr std::chrono::seconds kConnectTimeout{300};
    // Read from the socket at most this much at a time, and this much per wake-up before
    // letting the loop run other work.
    static constexpr qsizetype kReadPiece = 16 * 1024;
    static constexpr qsizetype kMaximumReadPerWake = 256 * 1024;

    // Whether the request can go this way: the options allow it, an http:// URL whose host is an
    // IP address (no name to look up), no user information, no proxy
    // named by the environment for it, a request body held whole (not a body stream), and the
    // caller's fields all well-formed, none of them one that frames the message or the
    // connection (Content-Length, Transfer-Encoding, Expect, Upgrade, TE, Connection other than
    // "close").
    static bool canCarry(const HttpRequest &request, const HttpReadStreamOptions &options);
    // The request's bytes as sent: request line, Host (unless the caller gave one), the caller's
    // fields in order, Accept (unless given), Content-Length with a body, "Connection: close"
    // (unless given), the body.
    static QByteArray requestBytes(const HttpRequest &request);

    explicit PlainHttpTransfer(HttpReadStream &owner);
    ~PlainHttpTransfer();
    PlainHttpTransfer(const PlainHttpTransfer &) = delete;
    PlainHttpTransfer &operator=(const PlainHttpTransfer &) = delete;

    // Starts connecting on the calling thread's loop. A failure to connect is reported to the
    // client from the loop, as the libcurl backend reports it.
    void open();
    // Forgets the stream; the socket is closed on the opening thread. Any thread; harmless when
    // repeated.
    void close();
    // Until close(); any thread.
    bool isOpen() const {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return owner_ != nullptr;
    }

private:
    void onWritable();
    void onReadable();
    void onConnectTimeout();
    // Sends what the socket takes; false once the transfer ended.
    bool send();
    // Reads what waits; false once the transfer ended.
    bool receive();
    bool isRedirectionToFollow(const HttpResponseParser::Head &head) const;
    // Turns the parser's progress into what waits for the client.
    void parsed();
    void end(std::optional<Error> error);
    // Hands what happened to the client; stops when the stream is closed meanwhile.
    void deliver();
    void teardown();

    mutable std::recursive_mutex mutex_;
    HttpReadStream *owner_ = nullptr; // null once closed
    std::thread::id thread_;
    QByteArray request_;
    qsizetype sent_ = 0;
    int fd_ = -1;
    bool connected_ = false;
    quint64 received_ = 0; // bytes read from the socket
    HttpResponseParser parser_;
    QObject *context_ = nullptr; // on the opening thread; parent of the notifiers and the timer
    QSocketNotifier *readNotifier_ = nullptr;
    QSocketNotifier *writeNotifier_ = nullptr;
    QTimer *connectTimer_ = nullptr;

    // What waits for deliver().
    bool headPending_ = false;
    bool bytesPending_ = false;
    bool finished_ = false;
    bool finishDelivered_ = false;
    bool handOver_ = false; // a redirection to follow: libcurl takes the exchange over
    std::optional<Error> error_;
};

} // namespace pravon
