// A small HTTP/1.1 server for tests and simulated devices, on loopback (or any local address the
// caller names), plain or TLS. It runs on a thread of its own; every request is answered by a
// script: a handler function, fixed answers per path, or a queue of answers used in order.
// Answers can be framed by Content-Length, chunked, by closing the connection, or sent as raw
// bytes; they can be written in pieces split at chosen offsets with pauses between them, delayed,
// withheld for ever, or replaced by a dropped connection. The server records every request it
// got. Thread-safe: configure and read it from any thread; handlers run on the server thread.
//
//   pravon::test::HTTPTestServer server;                       // plain HTTP on 127.0.0.1
//   server.route("/DevMgmt/x.xml", HTTPScriptedResponse::ok("<x/>", "text/xml"));
//   server.start();
//   QUrl u = server.url("/DevMgmt/x.xml");
//   ... server.requests() ...
//
// HTTPS: Options::tls = true makes a self-signed certificate for "localhost", 127.0.0.1 and ::1
// at start (with the openssl command) unless certificate and key files are given.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace pravon::test {

struct HTTPRecordedRequest {
    QByteArray method;
    QByteArray target;  // as sent: path and query, or an absolute URL (proxies)
    QByteArray version; // "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;   // decoded when it came chunked
    int connection = 0; // which connection carried it (1, 2, ... in order of acceptance)
    bool tls = false;
    QHostAddress localAddress; // the server side of the connection
    QHostAddress peerAddress;

    // The first field of that name (any case); nullopt when absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
    QByteArray path() const; // target without query
    // Takes one complete request (framed by Content-Length or chunked) from the front of the
    // bytes; nullopt, leaving them, while it is incomplete. Shared by every transport of the
    // test servers (sockets, simulated USB pipes).
    static std::optional<HTTPRecordedRequest> takeFromBuffer(QByteArray &buffer);
};

struct HTTPScriptedResponse {
    enum class Framing {
        ContentLength, // Content-Length field added
        Chunked,       // Transfer-Encoding: chunked, chunks of chunkSizes
        Close,         // neither; the connection closes after the body
        AsIs,          // no framing field added (the script's headers say it all)
    };

    int status = 200;
    QByteArray reason; // empty: the usual phrase for the status
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Framing framing = Framing::ContentLength;
    QList<int> chunkSizes;       // chunked: payload sizes in order, the last one repeats; empty: one chunk
    QByteArray chunkTrailer;     // chunked: trailer fields after the last chunk ("X: y\r\n")
    QByteArray raw;              // when set, sent verbatim instead of a built response
    QList<int> splitAt;          // write the bytes in pieces split at these offsets...
    int pauseMs = 0;             // ...with this pause before each piece after the first
    int delayMs = 0;             // wait before the first byte
    // When set, the answer waits until this returns true (asked on the server thread every 10 ms),
    // then delayMs; lets a test hold answers back for exactly as long as it needs.
    std::function<bool()> holdUntil;
    bool stall = false;          // never answer; keep the connection open until the server stops
    bool drop = false;           // close the connection without answering
    int dropAfterBytes = -1;     // close after writing this many bytes of the answer
    bool keepAlive = false;      // keep the connection for a further request (unless the request said close)

    static HTTPScriptedResponse ok(const QByteArray &body, const QByteArray &contentType = "text/plain");
    static HTTPScriptedResponse status_(int status, const QByteArray &body = {});
    static HTTPScriptedResponse redirect(int status, const QByteArray &location);
    // 401 with the given WWW-Authenticate values, one field each.
    static HTTPScriptedResponse unauthorized(const QList<QByteArray> &challenges);

    HTTPScriptedResponse &header(const QByteArray &name, const QByteArray &value) {
        headers.append({name, value});
        return *this;
    }
    // The bytes the server writes for this answer (raw, or built from the fields).
    QByteArray serialize(const QByteArray &requestMethod = "GET") const;
};

using HTTPHandler = std::function<HTTPScriptedResponse(const HTTPRecordedRequest &)>;

class HTTPTestServer {
public:
    struct Options {
        bool tls = false;
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 0;         // 0: any free port
        QString certificateFile;  // PEM; made at start when empty and tls is set
        QString keyFile;          // PEM
    };

    HTTPTestServer();
    explicit HTTPTestServer(Options options);
    ~HTTPTestServer();
    HTTPTestServer(const HTTPTestServer &) = delete;
    HTTPTestServer &operator=(const HTTPTestServer &) = delete;

    // Starts the thread and listens; false (with errorString) when it cannot.
    bool start();
    void stop();
    QString errorString() const;

    quint16 port() const;
    QHostAddress address() const;
    // "http[s]://127.0.0.1:<port><path>" ("[::1]" for IPv6 addresses, zone included).
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    QString certificateFile() const;

    // How requests are answered, first match wins: the handler (when it is set and answers a
    // response), the answer routed for the request's path, the next queued answer, else 404.
    void setHandler(std::function<std::optional<HTTPScriptedResponse>(const HTTPRecordedRequest &)> handler);
    void route(const QByteArray &path, const HTTPScriptedResponse &response);
    void enqueue(const HTTPScriptedResponse &response);
    void clearScript();

    QList<HTTPRecordedRequest> requests() const;
    void clearRequests();
    // Waits (without a Qt event loop) until at least n requests were recorded.
    bool waitForRequests(int n, int timeoutMs = 30000) const;
    int connectionCount() const;
    // Connections accepted and not yet closed (by either side).
    int openConnectionCount() const;

    // Checks an Authorization field against the credentials: Basic, or Digest (MD5, MD5-sess,
    // SHA-256, SHA-256-sess; qop auth, auth-int or none) for the given realm and nonce.
    static bool checkBasic(const HTTPRecordedRequest &request, const QString &user, const QString &password);
    static bool checkDigest(const HTTPRecordedRequest &request, const QString &user, const QString &password,
                            const QString &realm, const QString &nonce);
    static QByteArray digestChallenge(const QString &realm, const QString &nonce, const QByteArray &algorithm = "MD5",
                                      const QByteArray &qop = "auth");

    // Makes a self-signed certificate and key (openssl command) in the folder; false on failure.
    static bool makeSelfSignedCertificate(const QString &folder, QString *certificateFile, QString *keyFile);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace pravon::test
