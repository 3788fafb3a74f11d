// An HTTP(S) exchange (or, when asked, an FTP file transfer) over libcurl, driven by the run loop
// (Qt event dispatcher) of the thread that opens it: socket notifiers and a timer on that thread
// feed libcurl's multi interface, and every client callback comes on that thread, never from
// inside libcurl. One multi handle per thread keeps the connection cache, so connections persist
// between streams of a thread.
//
// What it does for its client: follows redirections itself when asked (bounded; Host is made for
// each target, Authorization never goes to another host or port, and a request body never to
// another origin: such a 3xx ends the exchange as its response, without its body), validates TLS chain and
// host name or not, or accepts exactly one pinned certificate (and notes the one presented), uses the proxy
// settings of the environment (http_proxy, https_proxy, no_proxy) or none, reports the final response header
// as soon as it is complete, body bytes as they arrive, the end, or one error (URL-loading or POSIX domain,
// see URLError.h), and the socket's local address. Not thread-safe: use it on the thread that opened it,
// except that it may be closed or destroyed on any thread (its client then hears nothing more, and the
// opening thread ends the transfer). Owns its libcurl handle.
//
// A request that needs nothing of libcurl, when its options prefer it, goes over a plain socket
// of the stream's own instead (PlainHttpTransfer: http:// to an IP address, no proxy, the body
// held whole), with the same reports and errors; libcurl is then not loaded for it. When such an
// exchange meets a redirection it is to follow, it starts over through libcurl, which follows it.
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <sys/socket.h>

namespace pravon {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // sent as given, in order
    QByteArray body;                              // sent when not empty
    // A body read while it goes out, in place of `body`: sent chunked (its length is not asked
    // for), read on the thread that opens the stream as the connection takes bytes. When it has
    // nothing to give and is not at its end, sending waits for its readyRead or
    // readChannelFinished. It must be open for reading and live on that thread; a read error
    // fails the exchange.
    std::shared_ptr<QIODevice> bodyStream;
    // Puts bodyStream back at its first byte; true when it did. Asked when the body must go out
    // again within this exchange (a redirection, or a kept connection that turned out closed).
    // Without it, or when it answers false, that exchange fails with RequestBodyStreamExhausted:
    // a body is sent whole or not at all.
    std::function<bool()> rewindBody;
};

struct HttpReadStreamOptions {
    static constexpr int kMaximumRedirections = 10;

    bool followRedirects = true;
    bool validateCertificates = true; // chain and host name
    // When set: the PEM file of the certificate authorities a chain must lead to, in place of the
    // system's (a private authority, as the tests make one).
    QString certificateAuthorityFile;
    // When set (the SHA-256 digest of a certificate's DER form): exactly that certificate is
    // accepted from the server, whatever its issuer and names, and no other; the connection is
    // then new and not kept for others. validateCertificates does not apply.
    QByteArray pinnedCertificate;
    bool useSystemProxy = true;       // the proxy variables of the environment
    bool persistentConnection = true; // keep the connection for later streams of this thread
    // Also take ftp:// URLs (a file fetched with RETR, passive mode). Such a stream has no HTTP
    // header: its response head (status 0, the request's URL, a Content-Length field when the
    // server told the size) is reported just before the first body bytes, or before the end of
    // an empty file. Redirections and request bodies do not apply.
    bool allowFileTransferProtocol = false;
    // Carry the exchange over a plain socket when PlainHttpTransfer::canCarry() says it can, so
    // that it costs no libcurl (no connection is then kept for later streams).
    bool preferPlainSocket = false;
};

struct HttpResponseHead {
    int statusCode = 0;
    QByteArray httpVersion;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order
    QUrl url;                                     // the URL that answered (after redirections)
};

class HttpReadStream;
class PlainHttpTransfer;

class HttpReadStreamClient {
public:
    virtual ~HttpReadStreamClient() = default;
    virtual void httpReadStreamHasResponseHead(HttpReadStream &stream) = 0;
    // Body bytes are waiting; take them with read().
    virtual void httpReadStreamHasBytes(HttpReadStream &stream) = 0;
    virtual void httpReadStreamDidEnd(HttpReadStream &stream) = 0;
    virtual void httpReadStreamDidFail(HttpReadStream &stream, const Error &error) = 0;
};

class HttpReadStream {
public:
    // The most libcurl takes from the socket in one receive: a large body arrives in few system
    // calls (its buffer is allocated once per stream, and only the part used is touched).
    static constexpr qsizetype kReceiveSize = 256 * 1024;
    // With this much waiting, receiving pauses until the reader takes some (at most one more
    // receive, held by libcurl, comes on top).
    static constexpr qsizetype kBufferLimit = 1024 * 1024;

    // Same scheme, host and port (the scheme's default port when none is given).
    static bool isSameOrigin(const QUrl &a, const QUrl &b);
    HttpReadStream(HttpRequest request, HttpReadStreamOptions options);
    ~HttpReadStream();
    HttpReadStream(const HttpReadStream &) = delete;
    HttpReadStream &operator=(const HttpReadStream &) = delete;

    // Not owned; cleared by the owner before it lets the stream go.
    void setClient(HttpReadStreamClient *client) { client_ = client; }
    HttpReadStreamClient *client() const { return client_; }

    // Starts the exchange on the calling thread's run loop; an error when libcurl refuses the
    // request (it is then not reported to the client).
    Status open();
    // Ends the exchange; nothing more reaches the client. Harmless when repeated.
    void close();
    bool isOpen() const;

    const HttpRequest &request() const { return request_; }
    const HttpReadStreamOptions &options() const { return options_; }
    // The final response header, once complete.
    const std::optional<HttpResponseHead> &responseHead() const { return head_; }

    qsizetype bytesAvailable() const { return buffer_.size() - readOffset_; }
    // Up to maxLength of the waiting body bytes. Taking all of them (maxLength at least
    // bytesAvailable()) costs no copy: the stream's buffer itself is handed on, shared (and
    // reused for the next bytes once the reader has let it go). The stream holds about a
    // megabyte (kBufferLimit) of body at most: with that much waiting it stops receiving, and
    // goes on once read() has left less (in the client's callback or later); a reader that
    // leaves that much waiting hears of no more bytes until it reads again by itself.
    QByteArray read(qsizetype maxLength);

    // The socket that carried the final response header (-1 when the connection came from the
    // cache) and the local address and remote port, as they were when the header completed;
    // nullopt before that.
    int nativeSocket() const { return socket_; }
    // The SHA-256 digest of the DER form of the certificate the server presented in this
    // stream's TLS handshake, also when it was refused; empty when there was none.
    QByteArray presentedCertificate() const;
    std::optional<sockaddr_storage> localAddress() const { return localAddress_; }
    std::optional<int> remotePort() const { return remotePort_; }

    struct Private;

private:
    friend class CurlMultiDriver;
    friend class PlainHttpTransfer;
    // Driver side (loop thread, outside libcurl): hands what libcurl produced to the client.
    void deliver();
    QByteArray take(qsizetype maxLength);
    Status openWithLibcurl();
    // The plain-socket backend met what only libcurl does (a redirection to follow): the exchange
    // starts over through libcurl, which reports to the client from here on.
    void handOverToLibcurl();
    static void captureLocalAddress(Private &p, HttpReadStream &s);

    HttpRequest request_;
    HttpReadStreamOptions options_;
    HttpReadStreamClient *client_ = nullptr;
    std::unique_ptr<Private> d;
    std::shared_ptr<PlainHttpTransfer> plain_; // the plain-socket backend of the last exchange
    std::optional<HttpResponseHead> head_;
    // Body bytes waiting for read(), from readOffset_ on.
    static constexpr qsizetype kBufferStart = 64 * 1024;
    QByteArray buffer_;
    qsizetype readOffset_ = 0;
    int socket_ = -1;
    std::optional<sockaddr_storage> localAddress_;
    std::optional<int> remotePort_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace pravon
