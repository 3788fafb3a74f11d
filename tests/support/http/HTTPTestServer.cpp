/*
 * Runs a scripted HTTP or HTTPS server on its own thread, so that a test can drive a real client
 * against it and look at what the client sent. start() launches the thread and waits until it
 * listens; each accepted socket becomes a connection object that buffers bytes, cuts complete
 * requests from them, records each one and then asks the script for an answer. The script
 * (handler, routes, queue) and the records are shared between the test's thread and the server
 * thread under one mutex, with one condition variable for both start-up and new requests. Sockets
 * and timers stay on the server thread; stop() posts a quit to its loop and joins it. The
 * credential checks at the end keep no state and are meant for use on recorded requests.
 */
#include "tests/support/http/HTTPTestServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace pravon::test {

// ---- recorded requests and scripted answers ------------------------------------------------

std::optional<QByteArray> HTTPRecordedRequest::header(const QByteArray &name) const {
    // Names compare without regard to case, and of a repeated header the first one sent is
    // returned.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return std::nullopt;
}

QByteArray HTTPRecordedRequest::path() const {
    QByteArray t = target;
    if (t.startsWith("http://") || t.startsWith("https://"))
        t = QUrl::fromEncoded(t).path(QUrl::FullyEncoded).toLatin1();
    const qsizetype q = t.indexOf('?');
    return q < 0 ? t : t.left(q);
}

// Cuts one request off the front of the buffer. Until the request is complete the answer is
// nullopt and the buffer is left untouched, so the caller can append more bytes and try again from
// the start; on success just this request's bytes go, and a following one stays in place.
std::optional<HTTPRecordedRequest> HTTPRecordedRequest::takeFromBuffer(QByteArray &buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    HTTPRecordedRequest r;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // value() gives an empty array for a missing word, so a short request line leaves fields empty
    // instead of reading out of range.
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    r.method = start.value(0);
    r.target = start.value(1);
    r.version = start.value(2);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype c = line.indexOf(':');
        // Lines with no colon, or with nothing before it, are dropped.
        if (c > 0)
            r.headers.append({line.left(c).trimmed(), line.mid(c + 1).trimmed()});
    }
    qsizetype pos = end + 4;
    // Chunked framing is tested first and wins over a Content-Length sent beside it.
    if (r.header("Transfer-Encoding").value_or("").toLower().contains("chunked")) {
        QByteArray body;
        for (;;) {
            const qsizetype nl = buffer.indexOf("\r\n", pos);
            if (nl < 0)
                return std::nullopt;
            bool ok = false;
            // The size is hexadecimal and may carry an extension after ';', which is cut off:
            // "1a;x" is 26 bytes.
            const qsizetype n = buffer.mid(pos, nl - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return std::nullopt;
            if (n == 0) {
                // The last chunk has size 0 and is followed by an empty line. In "0\r\n\r\n" at
                // offset 0, nl is 1, te is 3 and the request ends at 5.
                const qsizetype te = buffer.indexOf("\r\n", nl + 2);
                if (te < 0)
                    return std::nullopt;
                pos = te + 2;
                break;
            }
            // The chunk counts once its data and the CRLF behind it are here. For "4\r\nWiki\r\n"
            // at offset 0, nl is 1 and 1 + 2 + 4 + 2 = 9 bytes are needed; the next size line then
            // starts at 9.
            if (buffer.size() < nl + 2 + n + 2)
                return std::nullopt;
            body += buffer.mid(nl + 2, n);
            pos = nl + 2 + n + 2;
        }
        r.body = body;
    } else {
        // Without a Content-Length the body is empty, so a plain GET ends at its blank line.
        const qsizetype n = r.header("Content-Length").value_or("0").toLongLong();
        if (buffer.size() < pos + n)
            return std::nullopt;
        r.body = buffer.mid(pos, n);
        pos += n;
    }
    buffer.remove(0, pos);
    return r;
}

// The reason phrase for a scripted answer that names none; a status not listed here gets the word
// "Status", so that the status line still has its third part.
static QByteArray reasonFor(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

HTTPScriptedResponse HTTPScriptedResponse::ok(const QByteArray &body, const QByteArray &contentType) {
    HTTPScriptedResponse r;
    r.body = body;
    r.headers.append({"Content-Type", contentType});
    return r;
}

HTTPScriptedResponse HTTPScriptedResponse::status_(int status, const QByteArray &body) {
    HTTPScriptedResponse r;
    r.status = status;
    r.body = body;
    return r;
}

HTTPScriptedResponse HTTPScriptedResponse::redirect(int status, const QByteArray &location) {
    HTTPScriptedResponse r;
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

// Adds one WWW-Authenticate header per challenge, in the given order, for clients that must choose
// among several schemes.
HTTPScriptedResponse HTTPScriptedResponse::unauthorized(const QList<QByteArray> &challenges) {
    HTTPScriptedResponse r;
    r.status = 401;
    for (const auto &c : challenges)
        r.headers.append({"WWW-Authenticate", c});
    r.body = "unauthorized";
    return r;
}

// Builds the bytes of the answer. A non-empty raw replaces everything, status line included, and
// the request's method no longer matters then.
QByteArray HTTPScriptedResponse::serialize(const QByteArray &requestMethod) const {
    if (!raw.isEmpty())
        return raw;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + (reason.isEmpty() ? reasonFor(status) : reason) +
                     "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    // An answer to HEAD carries the headers its body would have, Content-Length included, but ends
    // at the blank line; body bytes here would be read as the start of the next answer.
    const bool head = requestMethod == "HEAD";
    switch (framing) {
    case Framing::ContentLength:
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        break;
    case Framing::Chunked:
        out += "Transfer-Encoding: chunked\r\n";
        break;
    case Framing::Close:
    // AsIs adds no framing header, so a test can supply its own, even one that disagrees with the
    // body.
    case Framing::AsIs:
        break;
    }
    if (!keepAlive || framing == Framing::Close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (head)
        return out;
    if (framing == Framing::Chunked) {
        qsizetype pos = 0;
        int i = 0;
        while (pos < body.size()) {
            // The last entry of chunkSizes repeats until the body is used up: 10 bytes with sizes
            // {3, 4} go out as 3, 4 and 3. With no sizes the body is a single chunk.
            int n = chunkSizes.isEmpty() ? int(body.size()) : chunkSizes[std::min<qsizetype>(i, chunkSizes.size() - 1)];
            // At least one byte per chunk: a chunk of size 0 would end the body early and, here,
            // keep the loop from advancing.
            n = std::max(1, std::min<int>(n, int(body.size() - pos)));
            out += QByteArray::number(n, 16) + "\r\n" + body.mid(pos, n) + "\r\n";
            pos += n;
            ++i;
        }
        // A non-empty chunkTrailer must bring the CRLF of its own lines; the one added here is the
        // blank line that ends the message.
        out += "0\r\n" + chunkTrailer + "\r\n";
    } else {
        out += body;
    }
    return out;
}

// ---- server internals ----------------------------------------------------------------------

struct HTTPTestServer::Private {
    // Set in the constructor and not changed afterwards, which is why both threads read it without
    // the mutex.
    Options options;
    // Guards the script, the records, the counters and the start-up state below. It is not
    // recursive, so it must not be held while calling anything that may come back to the server's
    // methods or destroy a connection.
    mutable std::mutex mutex;
    // Signalled when the thread has started or failed to, and on each recorded request; each
    // waiter tests its own condition under the mutex.
    mutable std::condition_variable changed;
    std::function<std::optional<HTTPScriptedResponse>(const HTTPRecordedRequest &)> handler;
    std::map<QByteArray, HTTPScriptedResponse> routes;
    std::deque<HTTPScriptedResponse> queue;
    QList<HTTPRecordedRequest> requests;
    // Accepted so far; also the source of each connection's index, the first being 1.
    int connections = 0;
    int openConnections = 0; // accepted and not yet closed
    QString error;
    quint16 port = 0;
    QString certFile, keyFile;
    std::unique_ptr<QTemporaryDir> certDir;

    // The server thread is a plain thread, joined by stop(): QThread::wait() returns before the
    // thread has run its thread-local destructors (Qt's own per-thread data among them), which
    // then raced with the rest of the test and with process exit. Everything the thread makes
    // (listener, connections, sockets) is destroyed on it before it ends.
    std::thread thread;
    QObject *worker = nullptr;   // the listener's owner; lives on thread while its loop runs
    QEventLoop *loop = nullptr;  // the thread's loop; posted to through worker only
    bool threadStarted = false;  // the thread has listened (or failed to)

    void serve();

    // Picks the answer on the server thread: the handler first, then a route for the path, then
    // the front of the queue, else a 404. A route is reusable, a queued answer is used up. A
    // matching route leaves the queue as it is.
    HTTPScriptedResponse answer(const HTTPRecordedRequest &r) {
        std::function<std::optional<HTTPScriptedResponse>(const HTTPRecordedRequest &)> h;
        {
            // The handler is copied under the lock and called outside it, so it may itself call
            // route(), enqueue() or requests(). While it runs, the other connections wait, as they
            // share this thread.
            std::lock_guard lock(mutex);
            h = handler;
        }
        if (h) {
            if (auto a = h(r))
                return *a;
        }
        std::lock_guard lock(mutex);
        auto it = routes.find(r.path());
        if (it != routes.end())
            return it->second;
        if (!queue.empty()) {
            auto a = queue.front();
            queue.pop_front();
            return a;
        }
        return HTTPScriptedResponse::status_(404, "not found");
    }
    void record(const HTTPRecordedRequest &r) {
        std::lock_guard lock(mutex);
        requests.append(r);
        changed.notify_all();
    }
};

namespace {

// One accepted connection: reads requests, asks the script, writes answers.
// Owned by the listener, so stopping the server destroys every connection still open on the
// server thread.
class Connection : public QObject {
public:
    // Takes over the socket and counts itself as open; the count falls in the destructor, thus on
    // the event loop's next deferred deletion rather than at the moment the socket closes.
    Connection(QTcpSocket *socket, int index, bool tls, HTTPTestServer::Private *d, QObject *owner)
        : QObject(owner), socket_(socket), index_(index), tls_(tls), d_(d) {
        {
            std::lock_guard lock(d_->mutex);
            ++d_->openConnections;
        }
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { readMore(); });
        // The end of a connection can be reported by this signal and by the error below; a second
        // deleteLater() on the same object is harmless.
        connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (socket_->state() == QAbstractSocket::UnconnectedState)
                deleteLater();
        });
        if (auto *ssl = qobject_cast<QSslSocket *>(socket_))
            connect(ssl, &QSslSocket::sslErrors, this, [](const QList<QSslError> &) {});
    }

    ~Connection() override {
        std::lock_guard lock(d_->mutex);
        --d_->openConnections;
    }

private:
    void readMore() {
        buffer_ += socket_->readAll();
        // A TLS client on the plain port (its first record a handshake, 0x16) gets what an HTTP
        // server gives it: a 400 and the end of the connection, so that it fails at once
        // instead of waiting for an answer to a request that never ends.
        if (!tls_ && !buffer_.isEmpty() && buffer_.at(0) == '\x16') {
            buffer_.clear();
            // Stays set, so that whatever else of the handshake arrives is not parsed as a
            // request.
            busy_ = true;
            socket_->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
            socket_->disconnectFromHost();
            return;
        }
        // Several requests may have arrived at once. They are answered one at a time and in order:
        // respond() sets busy_, and writePieces() comes back here when the answer is out.
        while (!busy_ && parseOne()) {
        }
    }

    // Takes one complete request from the buffer and answers it; false when incomplete.
    bool parseOne() {
        std::optional<HTTPRecordedRequest> taken = HTTPRecordedRequest::takeFromBuffer(buffer_);
        if (!taken)
            return false;
        HTTPRecordedRequest r = std::move(*taken);
        r.connection = index_;
        r.tls = tls_;
        r.localAddress = socket_->localAddress();
        r.peerAddress = socket_->peerAddress();
        // Recorded before the answer is chosen, so waitForRequests() may return while the client
        // is still waiting for its answer.
        d_->record(r);
        const HTTPScriptedResponse a = d_->answer(r);
        const bool requestClose = r.header("Connection").value_or("").toLower() == "close";
        respond(a, r.method, requestClose || !a.keepAlive || a.framing == HTTPScriptedResponse::Framing::Close);
        return true;
    }

    // Carries out the script's transport behaviour: stall, drop, cut, split, hold and delay. The
    // order matters, since a stalled answer ignores the settings tested after it.
    void respond(const HTTPScriptedResponse &a, const QByteArray &method, bool closeAfter) {
        if (a.stall) {
            // Nothing is written and busy_ is never cleared: the connection stays open and silent
            // until the client or stop() ends it.
            busy_ = true;
            return;
        }
        if (a.drop) {
            socket_->abort();
            deleteLater();
            return;
        }
        QByteArray bytes = a.serialize(method);
        // Counts from the first byte of the status line, so a small number cuts inside the
        // headers; the connection is then aborted after those bytes.
        if (a.dropAfterBytes >= 0)
            bytes.truncate(a.dropAfterBytes);
        QList<QByteArray> pieces;
        qsizetype from = 0;
        for (int at : a.splitAt) {
            // Positions count from the start of the answer and must rise; others are passed over.
            // For 10 bytes, splitAt {4, 4, 12, 7} gives pieces of 4, 3 and 3 bytes.
            if (at > from && at < bytes.size()) {
                pieces.append(bytes.mid(from, at - from));
                from = at;
            }
        }
        // Added even when empty, so writePieces() has at least one piece to index.
        pieces.append(bytes.mid(from));
        busy_ = true;
        const bool closing = closeAfter || a.dropAfterBytes >= 0;
        // The delay starts once the hold is released, so the two add up. Timers are used instead
        // of sleeping so that other connections keep being served.
        auto write = [this, pieces, delay = a.delayMs, pause = a.pauseMs, closing, abort = a.dropAfterBytes >= 0] {
            QTimer::singleShot(delay, this, [=, this] { writePieces(pieces, 0, pause, closing, abort); });
        };
        if (a.holdUntil)
            waitUntil(a.holdUntil, write);
        else
            write();
    }

    // Runs then() once opened() answers true, asking every 10 ms (while the connection exists).
    void waitUntil(std::function<bool()> opened, std::function<void()> then) {
        if (opened()) {
            then();
            return;
        }
        QTimer::singleShot(10, this, [this, opened = std::move(opened), then = std::move(then)]() mutable {
            waitUntil(std::move(opened), std::move(then));
        });
    }

    // Writes piece i, then schedules the next one after the pause. The flush pushes each piece to
    // the system at once; otherwise Qt could join it with the next and the split would be lost.
    void writePieces(QList<QByteArray> pieces, int i, int pause, bool closing, bool abort) {
        if (socket_->state() != QAbstractSocket::ConnectedState)
            return;
        socket_->write(pieces[i]);
        socket_->flush();
        if (i + 1 < pieces.size()) {
            QTimer::singleShot(pause, this, [=, this] { writePieces(pieces, i + 1, pause, closing, abort); });
            return;
        }
        if (closing) {
            if (abort) {
                // abort() discards what Qt still buffers, so the bytes the script promised are
                // given up to a second to leave first.
                socket_->waitForBytesWritten(1000);
                socket_->abort();
                deleteLater();
            } else {
                // Unlike abort(), this closes after the pending bytes are written; the
                // disconnected signal then deletes the connection.
                socket_->disconnectFromHost();
            }
            return;
        }
        // The answer is out, so requests that arrived meanwhile can be taken. They already sit in
        // buffer_ and may cause no further readyRead, hence the call through the timer.
        busy_ = false;
        if (!buffer_.isEmpty())
            QTimer::singleShot(0, this, [this] { readMore(); });
    }

    QTcpSocket *socket_;
    int index_;
    bool tls_;
    HTTPTestServer::Private *d_;
    QByteArray buffer_;
    bool busy_ = false;
};

// Accepts sockets on the server thread and wraps each in a connection that it owns. It is made
// inside serve(), after start() has settled the certificate paths, so it reads them without the
// lock.
class Listener : public QTcpServer {
public:
    explicit Listener(HTTPTestServer::Private *d) : d_(d) {
        if (d_->options.tls) {
            QFile c(d_->certFile), k(d_->keyFile);
            if (c.open(QIODevice::ReadOnly))
                cert_ = QSslCertificate(c.readAll(), QSsl::Pem);
            if (k.open(QIODevice::ReadOnly))
                key_ = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        int index;
        {
            std::lock_guard lock(d_->mutex);
            index = ++d_->connections;
        }
        if (d_->options.tls) {
            auto *s = new QSslSocket;
            if (!s->setSocketDescriptor(descriptor)) {
                delete s;
                return;
            }
            s->setLocalCertificate(cert_);
            s->setPrivateKey(key_);
            s->setPeerVerifyMode(QSslSocket::VerifyNone);
            // Made before encryption starts, so its signal handlers are in place for whatever the
            // handshake brings.
            new Connection(s, index, true, d_, this);
            s->startServerEncryption();
        } else {
            auto *s = new QTcpSocket;
            if (!s->setSocketDescriptor(descriptor)) {
                delete s;
                return;
            }
            new Connection(s, index, false, d_, this);
        }
    }

private:
    HTTPTestServer::Private *d_;
    QSslCertificate cert_;
    QSslKey key_;
};

} // namespace

// ---- the server ----------------------------------------------------------------------------

HTTPTestServer::HTTPTestServer() : HTTPTestServer(Options{}) {}

HTTPTestServer::HTTPTestServer(Options options) : d(std::make_unique<Private>()) {
    d->options = std::move(options);
}

HTTPTestServer::~HTTPTestServer() {
    // Must come before the private part goes: the thread works on it, and destroying a std::thread
    // that was not joined ends the program.
    stop();
}

// Makes a key and a certificate valid for two days with the openssl tool. "-nodes" leaves the key
// without a passphrase, as the listener loads it without one, and the alternative names cover
// localhost and both loopback addresses. The output paths are written on success only.
bool HTTPTestServer::makeSelfSignedCertificate(const QString &folder, QString *certificateFile, QString *keyFile) {
    const QString cert = QDir(folder).filePath(QStringLiteral("server.crt"));
    const QString key = QDir(folder).filePath(QStringLiteral("server.key"));
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), cert});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    *certificateFile = cert;
    *keyFile = key;
    return true;
}

// Returns once the port is known or listening has failed. Calling it on a running server changes
// nothing and answers true; after stop() it may be called again, and the script and records are
// kept.
bool HTTPTestServer::start() {
    if (d->thread.joinable())
        return true;
    if (d->options.tls) {
        d->certFile = d->options.certificateFile;
        d->keyFile = d->options.keyFile;
        if (d->certFile.isEmpty()) {
            d->certDir = std::make_unique<QTemporaryDir>();
            if (!makeSelfSignedCertificate(d->certDir->path(), &d->certFile, &d->keyFile)) {
                d->error = QStringLiteral("could not make a certificate with openssl");
                return false;
            }
        }
    }
    {
        std::lock_guard lock(d->mutex);
        d->threadStarted = false;
    }
    d->thread = std::thread([p = d.get()] { p->serve(); });
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [&] { return d->threadStarted; });
    // worker is set only when listening succeeded, so it doubles as the result.
    const bool ok = d->worker != nullptr;
    lock.unlock();
    if (!ok)
        stop();
    return ok;
}

// The body of the server thread. It publishes port and worker together with threadStarted under
// one lock, so start() sees a complete result when it wakes.
void HTTPTestServer::Private::serve() {
    // Linux allows 15 characters for a thread name; this one has 14.
    pthread_setname_np(pthread_self(), "HTTPTestServer");
    {
        QEventLoop eventLoop;
        auto holder = std::make_unique<QObject>();
        auto *l = new Listener(this);
        l->setParent(holder.get());
        const bool ok = l->listen(options.address, options.port);
        {
            std::lock_guard lock(mutex);
            if (ok) {
                // Read back from the socket, since asking for port 0 lets the system choose one.
                port = l->serverPort();
                worker = holder.get();
                loop = &eventLoop;
            } else {
                error = l->errorString();
            }
            threadStarted = true;
            changed.notify_all();
        }
        if (ok)
            eventLoop.exec();
        {
            // Cleared before the objects go, under the lock that stop() posts under: stop() finds
            // either a live worker or none.
            std::lock_guard lock(mutex);
            worker = nullptr;
            loop = nullptr;
        }
        // Outside the lock on purpose: each connection's destructor takes the mutex and would
        // deadlock.
        holder.reset(); // the listener and every connection still open
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Ends the loop and waits for the thread. It must not be called from a handler or a hold
// condition, which run on that very thread and cannot join it.
void HTTPTestServer::stop() {
    if (!d->thread.joinable())
        return;
    {
        std::lock_guard lock(d->mutex);
        if (d->worker) {
            QEventLoop *l = d->loop;
            // Queued rather than called directly: the loop may be published but not yet running,
            // and a quit() before exec() is lost, while a posted event waits for it.
            QMetaObject::invokeMethod(d->worker, [l] { l->quit(); }, Qt::QueuedConnection);
        }
    }
    d->thread.join();
}

QString HTTPTestServer::errorString() const {
    std::lock_guard lock(d->mutex);
    return d->error;
}

quint16 HTTPTestServer::port() const {
    std::lock_guard lock(d->mutex);
    return d->port;
}

QHostAddress HTTPTestServer::address() const {
    return d->options.address;
}

QString HTTPTestServer::certificateFile() const {
    return d->certFile;
}

QUrl HTTPTestServer::url(const QString &pathAndQuery) const {
    QString host = d->options.address.toString();
    // An IPv6 host needs brackets, and the '%' before a scope must be escaped in a URL:
    // fe80::1%eth0 becomes [fe80::1%25eth0].
    if (d->options.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host.replace(QLatin1Char('%'), QLatin1String("%25")) + QLatin1Char(']');
    // The path goes in last, so its percent-escapes are not taken for arg() markers.
    return QUrl(QStringLiteral("%1://%2:%3%4")
                    .arg(d->options.tls ? QStringLiteral("https") : QStringLiteral("http"), host)
                    .arg(port())
                    .arg(pathAndQuery));
}

void HTTPTestServer::setHandler(std::function<std::optional<HTTPScriptedResponse>(const HTTPRecordedRequest &)> handler) {
    std::lock_guard lock(d->mutex);
    d->handler = std::move(handler);
}

void HTTPTestServer::route(const QByteArray &path, const HTTPScriptedResponse &response) {
    std::lock_guard lock(d->mutex);
    d->routes[path] = response;
}

void HTTPTestServer::enqueue(const HTTPScriptedResponse &response) {
    std::lock_guard lock(d->mutex);
    d->queue.push_back(response);
}

// Answers already chosen are copies and still go out; the recorded requests stay.
void HTTPTestServer::clearScript() {
    std::lock_guard lock(d->mutex);
    d->handler = nullptr;
    d->routes.clear();
    d->queue.clear();
}

QList<HTTPRecordedRequest> HTTPTestServer::requests() const {
    std::lock_guard lock(d->mutex);
    return d->requests;
}

void HTTPTestServer::clearRequests() {
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

// Waits until n requests are held in total, counting those since the last clearRequests(), not n
// new ones; false when the time runs out first.
bool HTTPTestServer::waitForRequests(int n, int timeoutMs) const {
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d->requests.size() >= n; });
}

int HTTPTestServer::openConnectionCount() const {
    std::lock_guard lock(d->mutex);
    return d->openConnections;
}

int HTTPTestServer::connectionCount() const {
    std::lock_guard lock(d->mutex);
    return d->connections;
}

// ---- credentials checks --------------------------------------------------------------------

bool HTTPTestServer::checkBasic(const HTTPRecordedRequest &request, const QString &user, const QString &password) {
    const QByteArray value = request.header("Authorization").value_or(QByteArray());
    if (!value.startsWith("Basic "))
        return false;
    // Compares the decoded pair as UTF-8: user "u" with password "p" must arrive as "Basic dTpw".
    return QByteArray::fromBase64(value.mid(6).trimmed()) == (user + QLatin1Char(':') + password).toUtf8();
}

// The caller passes the same realm and nonce to checkDigest() later, as the server remembers
// neither. An empty qop leaves the parameter out, which asks for the older response form without
// nc and cnonce.
QByteArray HTTPTestServer::digestChallenge(const QString &realm, const QString &nonce, const QByteArray &algorithm,
                                           const QByteArray &qop) {
    QByteArray c = "Digest realm=\"" + realm.toUtf8() + "\", nonce=\"" + nonce.toUtf8() + "\", algorithm=" + algorithm +
                   ", opaque=\"0pq\"";
    if (!qop.isEmpty())
        c += ", qop=\"" + qop + "\"";
    return c;
}

// Recomputes the response from the known password and compares it with the one sent. A missing
// parameter reads as empty, except algorithm, which defaults to MD5.
bool HTTPTestServer::checkDigest(const HTTPRecordedRequest &request, const QString &user, const QString &password,
                                 const QString &realm, const QString &nonce) {
    QByteArray value = request.header("Authorization").value_or(QByteArray());
    if (!value.startsWith("Digest "))
        return false;
    // name=value or name="value" pairs; this checker only needs what a client sends.
    QMap<QByteArray, QByteArray> p;
    // The length of "Digest ".
    qsizetype i = 7;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == ','))
            ++i;
        const qsizetype eq = value.indexOf('=', i);
        if (eq < 0)
            break;
        const QByteArray name = value.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray v;
        if (i < value.size() && value[i] == '"') {
            ++i;
            while (i < value.size() && value[i] != '"') {
                // A backslash inside quotes makes the next character literal, so \" does not end
                // the value.
                if (value[i] == '\\')
                    ++i;
                if (i < value.size())
                    v += value[i++];
            }
            ++i;
        } else {
            const qsizetype c = value.indexOf(',', i);
            v = value.mid(i, c < 0 ? -1 : c - i).trimmed();
            i = c < 0 ? value.size() : c;
        }
        p[name] = v;
    }
    const QByteArray alg = p.value("algorithm", "MD5").toUpper();
    const auto h = alg.startsWith("SHA-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
    // The hashes are fed into one another as lower-case hex text, not as raw bytes.
    auto H = [h](const QByteArray &x) { return QCryptographicHash::hash(x, h).toHex(); };
    if (p.value("username") != user.toUtf8() || p.value("realm") != realm.toUtf8() || p.value("nonce") != nonce.toUtf8())
        return false;
    // The signed uri must equal the request's target byte for byte, query included.
    if (p.value("uri") != request.target)
        return false;
    QByteArray ha1 = H(user.toUtf8() + ':' + realm.toUtf8() + ':' + password.toUtf8());
    // The session variants mix the nonce and cnonce into the first hash; "SHA-256-SESS" passes
    // both this test and the one for SHA-256.
    if (alg.endsWith("-SESS"))
        ha1 = H(ha1 + ':' + nonce.toUtf8() + ':' + p.value("cnonce"));
    const QByteArray qop = p.value("qop");
    QByteArray a2 = request.method + ':' + p.value("uri");
    // auth-int also covers the body, so a changed body fails the check.
    if (qop == "auth-int")
        a2 += ':' + H(request.body);
    const QByteArray ha2 = H(a2);
    const QByteArray expected = qop.isEmpty()
                                    ? H(ha1 + ':' + nonce.toUtf8() + ':' + ha2)
                                    : H(ha1 + ':' + nonce.toUtf8() + ':' + p.value("nc") + ':' + p.value("cnonce") +
                                        ':' + qop + ':' + ha2);
    return p.value("response") == expected;
}

} // namespace pravon::test
