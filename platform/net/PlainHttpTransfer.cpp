/*
 * Carries one HTTP/1.1 exchange over a non-blocking TCP socket driven by Qt's event loop. open()
 * builds the request and starts connecting; the write notifier then reports how that went and
 * drives send(), while the read notifier drives receive(), which feeds the parser. parsed() and
 * end() only record what happened, and deliver() tells the client, last in each handler, because a
 * client may close the transfer from inside a call. The mutex guards owner_, which close() sets to
 * null and which handlers check once they hold the lock. Socket, notifiers and timer are released
 * together by teardown().
 */
#include "platform/net/PlainHttpTransfer.h"

#include "platform/net/HttpFieldRules.h"
#include "platform/net/URLError.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pravon {

namespace {

bool isHttpScheme(const QUrl &url) {
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

// The host as an address: IPv4 dotted, or IPv6 with an optional zone ("fe80::1%eth0").
bool isAddressLiteral(const QString &host) {
    const QByteArray h = host.toLatin1();
    in_addr a4{};
    in6_addr a6{};
    if (inet_pton(AF_INET, h.constData(), &a4) == 1)
        return true;
    // inet_pton() takes no zone, so "fe80::1%eth0" is tested as "fe80::1". Whether the zone names
    // a real interface shows only in open().
    const qsizetype zone = h.indexOf('%');
    const QByteArray address = zone < 0 ? h : h.first(zone);
    return inet_pton(AF_INET6, address.constData(), &a6) == 1;
}

bool environmentNamesProxy() {
    // The variables libcurl reads for an http:// URL (it ignores an upper-case HTTP_PROXY).
    for (const char *name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
        const char *value = std::getenv(name);
        // A variable set to the empty string counts as not set.
        if (value && *value)
            return true;
    }
    return false;
}

// A field that frames the message or governs the connection; "Connection: close" is what this
// transfer sends anyway.
bool isConnectionField(const QByteArray &name, const QByteArray &value) {
    // The whole value is compared: "Close" passes, while "close, TE" counts as a connection field
    // and keeps the request off this path.
    if (name.compare("Connection", Qt::CaseInsensitive) == 0)
        return value.trimmed().compare("close", Qt::CaseInsensitive) != 0;
    for (const char *framing : {"Content-Length", "Transfer-Encoding", "Expect", "Upgrade", "TE"})
        if (name.compare(framing, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool hasField(const HttpRequest &request, const char *name) {
    for (const auto &h : request.headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool PlainHttpTransfer::canCarry(const HttpRequest &request, const HttpReadStreamOptions &options) {
    const QUrl &url = request.url;
    if (!options.preferPlainSocket || !url.isValid() || !isHttpScheme(url) ||
        !url.userInfo().isEmpty() || !isAddressLiteral(url.host(QUrl::FullyDecoded)) || request.bodyStream)
        return false;
    if (options.useSystemProxy && environmentNamesProxy())
        return false;
    // A method is a token in HTTP's grammar, as a field name is, so the same rule serves.
    // requestBytes() writes method, names and values out unescaped, so a line end let through here
    // would change the shape of the request.
    if (!HttpFieldRules::isFieldName(request.method))
        return false;
    for (const auto &h : request.headers)
        if (!HttpFieldRules::isFieldName(h.first) || !HttpFieldRules::isFieldValue(h.second) ||
            isConnectionField(h.first, h.second))
            return false;
    return true;
}

QByteArray PlainHttpTransfer::requestBytes(const HttpRequest &request) {
    const QUrl &url = request.url;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray out;
    // The 256 bytes are an allowance for the request line and fields; a longer header only costs a
    // reallocation.
    out.reserve(256 + request.body.size());
    out += request.method + ' ' + target + " HTTP/1.1\r\n";
    if (!hasField(request, "Host")) {
        QByteArray host = url.host(QUrl::FullyDecoded).toLatin1();
        if (host.contains(':')) {
            // An IPv6 address in brackets, without its zone, which means nothing to the server.
            const qsizetype zone = host.indexOf('%');
            host = '[' + (zone < 0 ? host : host.first(zone)) + ']';
        }
        if (url.port() > 0 && url.port() != 80)
            host += ':' + QByteArray::number(url.port());
        out += "Host: " + host + "\r\n";
    }
    for (const auto &h : request.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (!hasField(request, "Accept"))
        out += "Accept: */*\r\n";
    // Cannot double a field of the caller's, since canCarry() turns down requests that bring their
    // own Content-Length.
    if (!request.body.isEmpty())
        out += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    // A Connection field of the caller's can only say "close" after canCarry(), so the server is
    // asked to close either way.
    if (!hasField(request, "Connection"))
        out += "Connection: close\r\n";
    out += "\r\n";
    out += request.body;
    return out;
}

PlainHttpTransfer::PlainHttpTransfer(HttpReadStream &owner)
    : owner_(&owner), parser_(owner.request_.method.compare("HEAD", Qt::CaseInsensitive) == 0) {}

PlainHttpTransfer::~PlainHttpTransfer() {
    // Ended on the opening thread before the last reference goes (teardown); a transfer that
    // never opened has nothing.
    if (fd_ >= 0)
        ::close(fd_);
}

void PlainHttpTransfer::open() {
    // close() compares its own thread with this one to decide whether it may tear down at once or
    // has to post the work here.
    thread_ = std::this_thread::get_id();
    HttpReadStream &s = *owner_;
    request_ = requestBytes(s.request_);
    // Made on the calling thread, so queued calls addressed to it and the signals of its children
    // are handled there.
    context_ = new QObject;
    // The handlers hold a weak reference, so waiting for an event does not by itself keep the
    // transfer alive.
    const std::weak_ptr<PlainHttpTransfer> weak = weak_from_this();

    const QUrl &url = s.request_.url;
    const QByteArray host = url.host(QUrl::FullyDecoded).toLatin1();
    const QByteArray port = QByteArray::number(url.port(80));
    addrinfo hints{};
    // With both flags getaddrinfo() only converts text and never waits for a name server. Unlike
    // inet_pton() it also turns an IPv6 zone into the scope the socket address needs.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    int connectError = 0;
    bool unknownAddress = false;
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found) {
        unknownAddress = true; // an IPv6 zone that names no interface
    } else {
        // Non-blocking, so that connect(), send() and recv() cannot stall the loop; close-on-exec,
        // so that programs started by this process do not inherit the connection.
        fd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            connectError = errno;
        } else {
            // Turns Nagle's algorithm off, so a short last segment of the request is not held back
            // until earlier ones are acknowledged.
            const int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // EINPROGRESS is the usual answer of a non-blocking connect; the outcome then arrives
            // through onWritable(). Any other errno is saved here, before freeaddrinfo() could
            // change it.
            if (::connect(fd_, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS)
                connectError = errno;
        }
        ::freeaddrinfo(found);
    }
    if (connectError != 0 || unknownAddress) {
        // Reported from the loop, as libcurl's backend reports a failed connection.
        const Error error = unknownAddress
                                ? URLError::make(URLError::CannotFindHost,
                                                 QStringLiteral("Could not use the address %1").arg(QString::fromLatin1(host)))
                            : connectError == ECONNREFUSED
                                ? POSIXError::make(ECONNREFUSED, QString::fromLocal8Bit(std::strerror(connectError)))
                                : URLError::make(URLError::CannotConnectToHost,
                                                 QStringLiteral("Could not connect: %1")
                                                     .arg(QString::fromLocal8Bit(std::strerror(connectError))));
        // Queued, so the client hears of the failure only after open() has returned. A close() in
        // between is caught by the check of owner_.
        QMetaObject::invokeMethod(
            context_,
            [weak, error] {
                if (const auto self = weak.lock()) {
                    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
                    if (!self->owner_)
                        return;
                    self->end(error);
                    self->deliver();
                }
            },
            Qt::QueuedConnection);
        // No notifier or timer exists on this path, which is why end() and teardown() test them
        // for null. A socket that was opened stays in fd_ until teardown() closes it.
        return;
    }
    readNotifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, context_);
    // Off until onWritable() has seen the connection made, so a failed connect is reported there
    // and not as a receiving error.
    readNotifier_->setEnabled(false);
    QObject::connect(readNotifier_, &QSocketNotifier::activated, context_, [weak] {
        if (const auto self = weak.lock())
            self->onReadable();
    });
    // Enabled from the start, because a connecting socket becomes writable when the attempt ends,
    // whether it succeeded or failed.
    writeNotifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Write, context_);
    QObject::connect(writeNotifier_, &QSocketNotifier::activated, context_, [weak] {
        if (const auto self = weak.lock())
            self->onWritable();
    });
    connectTimer_ = new QTimer(context_);
    connectTimer_->setSingleShot(true);
    QObject::connect(connectTimer_, &QTimer::timeout, context_, [weak] {
        if (const auto self = weak.lock())
            self->onConnectTimeout();
    });
    connectTimer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout));
}

void PlainHttpTransfer::close() {
    // Recursive, because the client may close from inside deliver(), where this thread already
    // holds the lock. From another thread this waits for a running handler, so no client call is
    // still under way when it returns.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!owner_)
        return;
    owner_ = nullptr;
    // Never opened: there is no socket and nothing to end on a loop.
    if (!context_)
        return;
    if (std::this_thread::get_id() == thread_) {
        teardown();
        return;
    }
    // The notifiers and the timer belong to the opening thread: ended there.
    QMetaObject::invokeMethod(
        context_,
        [self = shared_from_this()] {
            // The captured strong reference keeps the transfer and its socket alive until the
            // opening thread's loop gets here, even if the stream has let go of it.
            std::lock_guard<std::recursive_mutex> held(self->mutex_);
            self->teardown();
        },
        Qt::QueuedConnection);
}

void PlainHttpTransfer::teardown() {
    // A null context_ marks the teardown as done, so repeating it does nothing.
    if (!context_)
        return;
    // Possibly inside one of the context's own signals: disabled now, deleted once it returns.
    for (QSocketNotifier *n : {readNotifier_, writeNotifier_})
        if (n)
            n->setEnabled(false);
    if (connectTimer_)
        connectTimer_->stop();
    context_->deleteLater();
    context_ = nullptr;
    // The notifiers and the timer are children of context_ and are deleted with it; the pointers
    // are only cleared.
    readNotifier_ = writeNotifier_ = nullptr;
    connectTimer_ = nullptr;
    // Comes after the notifiers are disabled: once closed, the descriptor number may be given to
    // another socket, whose events they would then watch.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void PlainHttpTransfer::onConnectTimeout() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!owner_ || connected_ || finished_)
        return;
    end(URLError::make(URLError::TimedOut, QStringLiteral("Connection timed out after %1 seconds")
                                               .arg(std::chrono::seconds(kConnectTimeout).count())));
    deliver();
}

void PlainHttpTransfer::onWritable() {
    // A client call in deliver() may drop the stream's reference. This one is declared before the
    // lock, so the mutex is released before it can be destroyed.
    const auto keep = shared_from_this();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!owner_ || finished_)
        return;
    if (!connected_) {
        // SO_ERROR holds the outcome of the non-blocking connect: 0 for success, otherwise an
        // errno value such as ECONNREFUSED.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            const QString text = QString::fromLocal8Bit(std::strerror(error));
            end(error == ECONNREFUSED ? POSIXError::make(ECONNREFUSED, text)
                                      : URLError::make(URLError::CannotConnectToHost,
                                                       QStringLiteral("Could not connect: %1").arg(text)));
            deliver();
            return;
        }
        connected_ = true;
        connectTimer_->stop();
        // An answer may come before the request is all sent (a refusal): read from now on.
        readNotifier_->setEnabled(true);
    }
    // The result is not needed: whether the transfer goes on or has ended, deliver() passes on
    // whatever is now pending.
    send();
    deliver();
}

bool PlainHttpTransfer::send() {
    // sent_ keeps the place between wake-ups: if the socket took 60000 bytes of a 100000-byte
    // request, the next call goes on at byte 60000.
    while (sent_ < request_.size()) {
        // MSG_NOSIGNAL makes writing to a closed connection fail with EPIPE instead of raising
        // SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(fd_, request_.constData() + sent_, size_t(request_.size() - sent_), MSG_NOSIGNAL);
        if (n > 0) {
            sent_ += qsizetype(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true; // the write notifier says when there is room
        // The server stopped reading (it may have answered already): what it answered decides.
        const int sendError = n < 0 ? errno : EPIPE;
        writeNotifier_->setEnabled(false);
        request_ = QByteArray();
        sent_ = 0;
        // False means that what was read, or a receiving error, has already ended the transfer,
        // and that outcome stands. Otherwise the sending error becomes the outcome.
        if (!receive())
            return false;
        end(URLError::make(URLError::NetworkConnectionLost,
                           QStringLiteral("Sending the request failed: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(sendError)))));
        return false;
    }
    // An idle connection is nearly always writable, so a notifier left enabled would wake the loop
    // again and again with nothing to send.
    writeNotifier_->setEnabled(false);
    request_ = QByteArray(); // all sent
    return true;
}

void PlainHttpTransfer::onReadable() {
    const auto keep = shared_from_this();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!owner_ || finished_)
        return;
    receive();
    deliver();
}

bool PlainHttpTransfer::receive() {
    HttpReadStream &s = *owner_;
    char piece[kReadPiece];
    qsizetype taken = 0;
    // Sixteen full pieces of 16 KiB reach the limit of 256 KiB. It is tested before each read, so
    // after short reads the total can pass it by less than one piece. The read notifier stays
    // enabled and fires again for the rest.
    while (taken < kMaximumReadPerWake) {
        const ssize_t n = ::recv(fd_, piece, sizeof piece, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0) {
            end(URLError::make(URLError::NetworkConnectionLost,
                               QStringLiteral("Receiving the response failed: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno)))));
            return false;
        }
        // The server closed its side. finish() decides whether that completes the body or cuts the
        // response short, and parsed() then ends the transfer accordingly.
        if (n == 0) {
            parser_.finish();
            parsed();
            return false;
        }
        taken += qsizetype(n);
        received_ += quint64(n);
        // readOffset_ is how far the reader has got in buffer_. While unread bytes remain the
        // buffer is left alone and new ones are added behind them.
        if (s.readOffset_ > 0 && s.readOffset_ == s.buffer_.size()) {
            // All read: the block is emptied for reuse, unless a reader still holds it.
            if (s.buffer_.isDetached())
                s.buffer_.resize(0);
            else
                s.buffer_ = QByteArray();
            s.readOffset_ = 0;
        }
        const qsizetype had = s.buffer_.size();
        parser_.feed(QByteArrayView(piece, qsizetype(n)), &s.buffer_);
        // Header bytes and chunk framing add nothing to the buffer, so only decoded body bytes
        // raise the flag. Several pieces in one wake-up lead to a single client call.
        if (s.buffer_.size() > had)
            bytesPending_ = true;
        parsed();
        if (finished_)
            return false;
    }
    return true;
}

bool PlainHttpTransfer::isRedirectionToFollow(const HttpResponseParser::Head &head) const {
    // 304 is not in the list, so it reaches the client as an ordinary response.
    const int status = head.statusCode;
    if (!owner_->options_.followRedirects ||
        !(status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308))
        return false;
    // Without a Location field there is nowhere to go, and the redirection is delivered like any
    // other response.
    for (const auto &field : head.fields)
        if (field.first.compare("Location", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void PlainHttpTransfer::parsed() {
    HttpReadStream &s = *owner_;
    // Runs once per exchange: afterwards either the stream has its head or handOver_ is set. In
    // the second case headPending_ stays false, so the client does not hear of the redirection
    // from here.
    if (parser_.isHeadComplete() && !s.head_ && !handOver_) {
        const HttpResponseParser::Head &h = parser_.head();
        if (isRedirectionToFollow(h)) {
            // Following it is libcurl's (the checks of where a body or credentials may go).
            handOver_ = true;
            end(std::nullopt);
            return;
        }
        HttpResponseHead head;
        head.statusCode = h.statusCode;
        head.httpVersion = h.httpVersion;
        head.headers = h.fields;
        head.url = s.request_.url;
        s.head_ = std::move(head);
        // The stream gets the descriptor's number; closing it remains the work of teardown() or
        // the destructor.
        s.socket_ = fd_;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd_, reinterpret_cast<sockaddr *>(&local), &length) == 0)
            s.localAddress_ = local;
        s.remotePort_ = s.request_.url.port(80);
        headPending_ = true;
    }
    // A short response can arrive whole in one piece. Then the head and the end are both recorded
    // in this one call, and deliver() reports them in that order.
    switch (parser_.state()) {
    case HttpResponseParser::State::Complete:
        end(std::nullopt);
        return;
    case HttpResponseParser::State::Failed:
        switch (parser_.failure()) {
        case HttpResponseParser::Failure::MalformedHeader:
            end(URLError::make(URLError::BadServerResponse,
                               QStringLiteral("malformed response header: %1").arg(parser_.fault())));
            return;
        case HttpResponseParser::Failure::HeaderCutShort:
            // As libcurl: nothing at all is a bad answer, a header cut short a lost connection.
            end(URLError::make(received_ == 0 ? URLError::BadServerResponse : URLError::NetworkConnectionLost,
                               received_ == 0 ? QStringLiteral("the server closed the connection without answering")
                                              : QStringLiteral("the response header is incomplete")));
            return;
        case HttpResponseParser::Failure::MalformedBody:
            // As the libcurl backend, which decodes a chunked body by the same rules.
            end(URLError::make(URLError::BadServerResponse,
                               QStringLiteral("malformed chunked body: %1").arg(parser_.fault())));
            return;
        case HttpResponseParser::Failure::BodyCutShort:
        case HttpResponseParser::Failure::None:
            end(URLError::make(URLError::NetworkConnectionLost, parser_.fault()));
            return;
        }
        return;
    default:
        return;
    }
}

void PlainHttpTransfer::end(std::optional<Error> error) {
    // The first outcome stands, and later calls change nothing. An empty error means the exchange
    // ended well or is to be handed over.
    if (finished_)
        return;
    finished_ = true;
    error_ = std::move(error);
    // The socket stays open (the stream names it) until the stream closes; nothing more is read.
    for (QSocketNotifier *n : {readNotifier_, writeNotifier_})
        if (n)
            n->setEnabled(false);
    if (connectTimer_)
        connectTimer_->stop();
}

void PlainHttpTransfer::deliver() {
    // Asked after the head and bytes calls, since a client that closes the stream inside one
    // leaves owner_ null for the steps that follow.
    const auto open = [this] { return owner_ != nullptr; };
    if (headPending_) {
        // Cleared before the call, like the flags below, so that a deliver() entered again from
        // within it does not report the same thing twice.
        headPending_ = false;
        if (owner_->client_)
            owner_->client_->httpReadStreamHasResponseHead(*owner_);
        if (!open())
            return;
    }
    if (bytesPending_ && !handOver_) {
        bytesPending_ = false;
        // The client may have read everything during the head call, in which case there is nothing
        // left to announce.
        if (owner_->client_ && owner_->bytesAvailable() > 0)
            owner_->client_->httpReadStreamHasBytes(*owner_);
        if (!open())
            return;
    }
    if (finished_ && !finishDelivered_) {
        finishDelivered_ = true;
        if (handOver_) {
            // The exchange starts over in libcurl, so no end is reported from here, and owner_ is
            // not touched after the call.
            owner_->handOverToLibcurl();
            return;
        }
        if (!owner_->client_)
            return;
        // A failure can follow a head and bytes already delivered, as when the connection is lost
        // in the middle of the body.
        if (error_)
            owner_->client_->httpReadStreamDidFail(*owner_, *error_);
        else
            owner_->client_->httpReadStreamDidEnd(*owner_);
    }
}

} // namespace pravon
