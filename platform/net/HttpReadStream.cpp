#include "platform/net/HttpReadStream.h"

#include "platform/net/CurlMultiDriver.h"
#include "platform/net/HttpFieldRules.h"
#include "platform/net/HttpReadStreamPrivate.h"
#include "platform/net/OpenSslLibrary.h"
#include "platform/net/PlainHttpTransfer.h"
#include "platform/net/URLError.h"

#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <utility>

namespace pravon {

namespace {

// libcurl's result as an error of the URL-loading domain; a refused connection as the POSIX
// error; the rest (libcurl's own failures) in libcurl's domain.
Error errorForResult(const CurlLibrary &curl, CURLcode code, long osErrno, bool connected,
                     const char *detail) {
    const QString message = QString::fromUtf8(detail && *detail ? detail : curl.easy_strerror(code));
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ECONNREFUSED)
            return POSIXError::make(ECONNREFUSED, message);
        return URLError::make(URLError::CannotConnectToHost, message);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return URLError::make(URLError::CannotFindHost, message);
    case CURLE_OPERATION_TIMEDOUT:
        return URLError::make(URLError::TimedOut, message);
    case CURLE_TOO_MANY_REDIRECTS:
        return URLError::make(URLError::HTTPTooManyRedirects, message);
    case CURLE_PEER_FAILED_VERIFICATION:
        return URLError::make(URLError::ServerCertificateUntrusted, message);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return URLError::make(URLError::SecureConnectionFailed, message);
    case CURLE_UNSUPPORTED_PROTOCOL:
        // After connecting, this is libcurl refusing a reply without status line (HTTP/0.9).
        return URLError::make(connected ? URLError::BadServerResponse : URLError::UnsupportedURL, message);
    case CURLE_URL_MALFORMAT:
        return URLError::make(URLError::BadURL, message);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
        return URLError::make(URLError::BadServerResponse, message);
    case CURLE_SEND_FAIL_REWIND:
        return URLError::make(
            URLError::RequestBodyStreamExhausted,
            QStringLiteral("The request body had to be sent again and could not be read again"));
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return URLError::make(URLError::NetworkConnectionLost, message);
    default:
        return Error::make(QStringLiteral("pravon.net.curl"), int(code), message);
    }
}

// A header line without its line end: one LF, and one CR before it. Any other CR stays, for the
// field rules to refuse.
QByteArray withoutLineEnd(const char *data, size_t n) {
    QByteArray line(data, qsizetype(n));
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Blanks and tabs around a field value (and nothing else: another control byte stays part of it).
QByteArray valueWithoutOWS(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v.toByteArray();
}

// Where the stream's state hangs on a TLS context libcurl made for it.
int privateIndex(const OpenSslLibrary &tls) {
    // (SSL_CTX_get_ex_new_index, spelt out.)
    static const int index =
        tls.CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

QByteArray certificateDigest(const OpenSslLibrary &tls, X509 *certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || tls.X509_digest(certificate, tls.EVP_sha256(), digest, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), qsizetype(length));
}

// OpenSSL's check of each certificate of the server's chain. The server's own certificate is
// noted; with a pin, exactly the pinned certificate passes (whatever OpenSSL thought of its
// chain) and anything else fails; without one, OpenSSL's verdict stands.
int verifyCertificate(int preverified, X509_STORE_CTX *store) {
    // Loaded by the time a stream's TLS context exists (open() loads it first); without it
    // nothing can be checked, and the certificate fails.
    const Result<const OpenSslLibrary *> &loaded = OpenSslLibrary::load();
    if (!loaded.ok())
        return 0;
    const OpenSslLibrary &tls = *loaded.value();
    auto *ssl =
        static_cast<SSL *>(tls.X509_STORE_CTX_get_ex_data(store, tls.SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto *p = ssl ? static_cast<HttpReadStream::Private *>(
                        tls.SSL_CTX_get_ex_data(tls.SSL_get_SSL_CTX(ssl), privateIndex(tls)))
                  : nullptr;
    if (!p)
        return preverified;
    const QByteArray presented = certificateDigest(tls, tls.X509_STORE_CTX_get0_cert(store));
    p->presentedCertificate = presented;
    if (p->pinnedCertificate.isEmpty())
        return preverified;
    if (!presented.isEmpty() && presented == p->pinnedCertificate) {
        tls.X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    tls.X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

} // namespace

CURLcode HttpReadStream::Private::sslContextCallback(CURL *, void *sslContext, void *userp) {
    auto *context = static_cast<SSL_CTX *>(sslContext);
    auto *p = static_cast<Private *>(userp);
    const OpenSslLibrary &tls = *p->tls;
    tls.SSL_CTX_set_ex_data(context, privateIndex(tls), userp);
    // A pinned certificate is checked even when nothing else is.
    const int mode = p->pinnedCertificate.isEmpty() ? tls.SSL_CTX_get_verify_mode(context) : SSL_VERIFY_PEER;
    tls.SSL_CTX_set_verify(context, mode, &verifyCertificate);
    return CURLE_OK;
}

QByteArray HttpReadStream::presentedCertificate() const {
    return d->presentedCertificate;
}

// The local end of the connection that carried the header: the socket libcurl opened for this
// transfer when it is the connected one (its peer port is the server's), else, for a connection
// taken from the cache, the local address libcurl reports (without interface scope).
void HttpReadStream::captureLocalAddress(Private &p, HttpReadStream &s) {
    if (p.lastOpenedSocket != CURL_SOCKET_BAD) {
        sockaddr_storage peer{}, local{};
        socklen_t peerLength = sizeof peer, localLength = sizeof local;
        if (::getpeername(p.lastOpenedSocket, reinterpret_cast<sockaddr *>(&peer), &peerLength) == 0 &&
            ::getsockname(p.lastOpenedSocket, reinterpret_cast<sockaddr *>(&local), &localLength) == 0) {
            const int peerPort = peer.ss_family == AF_INET6
                                     ? ntohs(reinterpret_cast<sockaddr_in6 *>(&peer)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in *>(&peer)->sin_port);
            if (!s.remotePort_ || peerPort == *s.remotePort_) {
                s.socket_ = int(p.lastOpenedSocket);
                s.localAddress_ = local;
                return;
            }
        }
    }
    char *ip = nullptr;
    long localPort = 0;
    if (p.curl->easy_getinfo(p.easy, CURLINFO_LOCAL_IP, &ip) != CURLE_OK || !ip || !*ip)
        return;
    p.curl->easy_getinfo(p.easy, CURLINFO_LOCAL_PORT, &localPort);
    sockaddr_storage local{};
    auto *a6 = reinterpret_cast<sockaddr_in6 *>(&local);
    auto *a4 = reinterpret_cast<sockaddr_in *>(&local);
    if (inet_pton(AF_INET6, ip, &a6->sin6_addr) == 1) {
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(quint16(localPort));
    } else if (inet_pton(AF_INET, ip, &a4->sin_addr) == 1) {
        a4->sin_family = AF_INET;
        a4->sin_port = htons(quint16(localPort));
    } else {
        return;
    }
    s.localAddress_ = local;
}

HttpReadStream::HttpReadStream(HttpRequest request, HttpReadStreamOptions options)
    : request_(std::move(request)), options_(options), d(std::make_unique<Private>()) {
    d->owner = this;
}

HttpReadStream::~HttpReadStream() {
    close();
}

bool HttpReadStream::isOpen() const {
    return d->easy != nullptr || (plain_ && plain_->isOpen());
}

Status HttpReadStream::open() {
    if (isOpen())
        return {};
    if (PlainHttpTransfer::canCarry(request_, options_)) {
        if (plain_)
            plain_->close(); // an earlier exchange of this stream, closed already
        plain_ = std::make_shared<PlainHttpTransfer>(*this);
        plain_->open();
        return {};
    }
    return openWithLibcurl();
}

void HttpReadStream::handOverToLibcurl() {
    // (Under the transfer's lock: a close() on another thread waits for the hand-over and then
    // finds libcurl's transfer.)
    plain_->close();
    buffer_.clear(); // the redirection's own body
    readOffset_ = 0;
    const Status opened = openWithLibcurl();
    if (!opened.ok() && client_)
        client_->httpReadStreamDidFail(*this, opened.error());
}

Status HttpReadStream::openWithLibcurl() {
    const Result<const CurlLibrary *> &library = CurlLibrary::load();
    if (!library.ok())
        return URLError::make(URLError::Unknown, library.error().localizedDescription());
    const CurlLibrary &curl = *library.value();
    // The certificate check runs on libcurl's TLS context (any transfer may be redirected to
    // HTTPS): no stream without it.
    const Result<const OpenSslLibrary *> &tls = OpenSslLibrary::load();
    if (!tls.ok())
        return URLError::make(URLError::Unknown, tls.error().localizedDescription());
    d->curl = &curl;
    d->tls = tls.value();
    CurlMultiDriver &driver = CurlMultiDriver::forCurrentThread(curl);
    CURL *e = curl.easy_init();
    if (!e)
        return URLError::make(URLError::Unknown, QStringLiteral("libcurl made no handle"));
    const bool fileTransfer = request_.url.scheme().compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0;
    if (fileTransfer && !options_.allowFileTransferProtocol) {
        curl.easy_cleanup(e);
        return URLError::make(URLError::UnsupportedURL, QStringLiteral("ftp:// is not taken by this stream"));
    }
    d->fileTransfer = fileTransfer;
    d->easy = e;
    const QByteArray url = request_.url.toEncoded();
    curl.easy_setopt(e, CURLOPT_URL, url.constData());
    curl.easy_setopt(e, CURLOPT_PRIVATE, d.get());
    curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, fileTransfer ? "ftp" : "http,https");
    curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(e, CURLOPT_BUFFERSIZE, long(kReceiveSize));
    curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, &Private::headerCallback);
    curl.easy_setopt(e, CURLOPT_HEADERDATA, d.get());
    curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, &Private::writeCallback);
    // A chunked body comes as it was sent and is decoded by HttpChunkedDecoder, whose rules every
    // stream shares: libcurl's own decoder reads "5x" or "5<NUL>" as a size of 5 and does not
    // check trailer fields.
    curl.easy_setopt(e, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    curl.easy_setopt(e, CURLOPT_WRITEDATA, d.get());
    curl.easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &Private::socketOptionCallback);
    curl.easy_setopt(e, CURLOPT_SOCKOPTDATA, d.get());
    curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, options_.followRedirects ? 1L : 0L);
    curl.easy_setopt(e, CURLOPT_MAXREDIRS, long(HttpReadStreamOptions::kMaximumRedirections));
    // Keep the method on 301/302/303 as the request asked for it.
    curl.easy_setopt(e, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
    d->pinnedCertificate = options_.pinnedCertificate;
    curl.easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Private::sslContextCallback);
    curl.easy_setopt(e, CURLOPT_SSL_CTX_DATA, d.get());
    if (!options_.pinnedCertificate.isEmpty()) {
        // The pin decides alone (the certificate check above), on a connection of its own: a
        // kept connection or TLS session would skip the check.
        curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
        curl.easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl.easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    } else {
        curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, options_.validateCertificates ? 1L : 0L);
        curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, options_.validateCertificates ? 2L : 0L);
        if (!options_.certificateAuthorityFile.isEmpty()) {
            const QByteArray authorities = options_.certificateAuthorityFile.toLocal8Bit();
            curl.easy_setopt(e, CURLOPT_CAINFO, authorities.constData()); // libcurl copies it
            curl.easy_setopt(e, CURLOPT_CAPATH, static_cast<const char *>(nullptr));
            // A kept TLS session would skip the check against these authorities.
            curl.easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        }
    }
    if (!options_.useSystemProxy)
        curl.easy_setopt(e, CURLOPT_PROXY, ""); // not even the environment's
    curl.easy_setopt(e, CURLOPT_FORBID_REUSE,
                     options_.persistentConnection && options_.pinnedCertificate.isEmpty() ? 0L : 1L);

    const QByteArray method = request_.method.toUpper();
    if (method == "HEAD") {
        curl.easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && request_.body.isEmpty() && !request_.bodyStream) {
        curl.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        if (request_.bodyStream) {
            // No length: libcurl sends the body chunked, pulling it through readCallback.
            curl.easy_setopt(e, CURLOPT_POST, 1L);
            curl.easy_setopt(e, CURLOPT_READFUNCTION, &Private::readCallback);
            curl.easy_setopt(e, CURLOPT_READDATA, d.get());
            curl.easy_setopt(e, CURLOPT_SEEKFUNCTION, &Private::seekCallback);
            curl.easy_setopt(e, CURLOPT_SEEKDATA, d.get());
            d->bodyWatch = std::make_unique<QObject>();
            Private *p = d.get();
            QObject::connect(request_.bodyStream.get(), &QIODevice::readyRead, d->bodyWatch.get(),
                             [p] { p->resumeBody(); });
            QObject::connect(request_.bodyStream.get(), &QIODevice::readChannelFinished, d->bodyWatch.get(),
                             [p] { p->resumeBody(); });
        } else if (!request_.body.isEmpty()) {
            curl.easy_setopt(e, CURLOPT_POST, 1L);
            curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request_.body.size()));
            curl.easy_setopt(e, CURLOPT_POSTFIELDS, request_.body.constData());
        }
        curl.easy_setopt(e, CURLOPT_CUSTOMREQUEST, request_.method.constData());
    }
    bool hasContentType = false;
    for (const auto &h : request_.headers) {
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            hasContentType = true;
        // While following redirections libcurl makes Host for each target itself; a Host of the
        // caller would go to every target that shares the first one's host name.
        if (options_.followRedirects && h.first.compare("Host", Qt::CaseInsensitive) == 0)
            continue;
        const QByteArray line = h.second.isEmpty() ? h.first + ";" : h.first + ": " + h.second;
        d->headerList = curl.slist_append(d->headerList, line.constData());
    }
    // No interim "100 Continue" round trip, and no form type the caller did not ask for.
    d->headerList = curl.slist_append(d->headerList, "Expect:");
    if (!hasContentType)
        d->headerList = curl.slist_append(d->headerList, "Content-Type:");
    curl.easy_setopt(e, CURLOPT_HTTPHEADER, d->headerList);

    d->link = driver.link();
    if (!driver.add(this, e)) {
        curl.easy_cleanup(e);
        d->easy = nullptr;
        return URLError::make(URLError::Unknown, QStringLiteral("libcurl refused the transfer"));
    }
    d->added = true;
    return {};
}

void HttpReadStream::close() {
    if (plain_)
        plain_->close(); // harmless when it is closed already or handed its exchange to libcurl
    if (!d->easy)
        return;
    std::shared_ptr<CurlMultiDriver::Link> link = d->link;
    std::unique_lock<std::recursive_mutex> lock;
    if (link)
        lock = std::unique_lock<std::recursive_mutex>(link->mutex);
    if (!d->easy)
        return; // the driver ended it meanwhile
    CurlMultiDriver *driver = link ? link->driver : nullptr;
    if (d->added && driver && !driver->isOnItsThread()) {
        // Not this thread's transfer: its driver ends it on its own thread.
        driver->adopt(this, d->easy, d->headerList, request_.body);
    } else {
        if (d->added && driver)
            driver->remove(this, d->easy);
        d->curl->easy_cleanup(d->easy);
        d->curl->slist_free_all(d->headerList);
    }
    d->added = false;
    d->easy = nullptr;
    d->headerList = nullptr;
    if (d->bodyWatch) {
        // It may belong to another thread: cut it off here, delete it there.
        QObject::disconnect(request_.bodyStream.get(), nullptr, d->bodyWatch.get(), nullptr);
        if (d->bodyWatch->thread() == QThread::currentThread())
            d->bodyWatch.reset();
        else
            d->bodyWatch.release()->deleteLater();
    }
    d->bodyPaused = false;
}

QByteArray HttpReadStream::read(qsizetype maxLength) {
    QByteArray out = take(maxLength);
    // Inside the client's callback, the receive goes on once the callback has returned (and let go
    // of what it took, so that the same block takes the next bytes); outside it, at once.
    if (!d->delivering && d->receivePaused && bytesAvailable() < kBufferLimit)
        d->resumeReceive();
    return out;
}

QByteArray HttpReadStream::take(qsizetype maxLength) {
    const qsizetype n = std::min(maxLength, bytesAvailable());
    // Everything waiting, from the start: the buffer itself is handed on, shared, not copied.
    // A reader that lets it go leaves the stream the only holder again, and the next bytes
    // fill the same block; one that keeps it makes the stream start another.
    if (readOffset_ == 0 && n > 0 && n == buffer_.size()) {
        readOffset_ = n;
        return buffer_;
    }
    QByteArray out(buffer_.constData() + readOffset_, n);
    readOffset_ += n;
    if (readOffset_ == buffer_.size()) {
        buffer_.resize(0);
        readOffset_ = 0;
    }
    return out;
}

size_t HttpReadStream::Private::headerCallback(char *data, size_t size, size_t count, void *userp) {
    auto *p = static_cast<Private *>(userp);
    const size_t n = size * count;
    if (p->fileTransfer)
        return n; // the server's replies to commands, not a header
    if (p->owner->head_)
        return n; // trailer fields after a chunked body: the response's header is done with
    const QByteArray line = withoutLineEnd(data, n);
    // Refusing a line ends the transfer (libcurl's write error); deliver() reports the fault.
    const auto refuse = [p](const QString &fault) {
        p->headerFault = fault;
        return size_t(0);
    };
    if (line.startsWith("HTTP/")) {
        // No NUL or bare CR in the reason phrase either (RFC 9112 4 and 2.2).
        if (!HttpFieldRules::isFieldValue(line))
            return refuse(QStringLiteral("a status line holding NUL or CR"));
        p->statusLine = line;
        p->headerLines.clear();
        return n;
    }
    if (!line.isEmpty()) {
        if (line.front() == ' ' || line.front() == '\t') {
            // Obsolete line folding: the line continues the previous value, after a space.
            if (p->headerLines.isEmpty())
                return refuse(QStringLiteral("a continuation line before any field"));
            if (!HttpFieldRules::isFieldValue(line))
                return refuse(QStringLiteral("a field value holding NUL, CR or LF"));
            // libcurl frames the body by the first line of a field alone.
            if (HttpFieldRules::isFramingField(p->headerLines.back().first))
                return refuse(QStringLiteral("a framing field folded over several lines"));
            p->headerLines.back().second += ' ' + valueWithoutOWS(line);
            return n;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView name = QByteArrayView(line).first(std::max<qsizetype>(colon, 0));
        if (colon <= 0 || !HttpFieldRules::isFieldName(name))
            return refuse(QStringLiteral("a field line without a proper name"));
        const QByteArrayView value = QByteArrayView(line).sliced(colon + 1);
        if (!HttpFieldRules::isFieldValue(value))
            return refuse(QStringLiteral("a field value holding NUL, CR or LF"));
        p->headerLines.append({name.toByteArray(), valueWithoutOWS(value)});
        return n;
    }
    // The empty line: this response's header is complete.
    const QList<QByteArray> parts = p->statusLine.split(' ');
    const int status = parts.value(1).toInt();
    if (status >= 100 && status < 200)
        return n; // interim response
    // The framing fields, each name's fields joined as one list; checked before libcurl reads a
    // body by them (a redirection's as well, since libcurl reads its body too).
    std::optional<QByteArray> contentLength, transferEncoding;
    for (const auto &h : p->headerLines) {
        std::optional<QByteArray> *joined =
            h.first.compare("Content-Length", Qt::CaseInsensitive) == 0      ? &contentLength
            : h.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 ? &transferEncoding
                                                                             : nullptr;
        if (joined)
            *joined = *joined ? **joined + ", " + h.second : h.second;
    }
    const HttpFieldRules::Framing framing = HttpFieldRules::framing(
        parts.value(0), status, false,
        contentLength ? std::optional<QByteArrayView>(*contentLength) : std::nullopt,
        transferEncoding ? std::optional<QByteArrayView>(*transferEncoding) : std::nullopt);
    if (framing.kind == HttpFieldRules::Framing::Malformed)
        return refuse(framing.fault);
    if (framing.closeConnection) {
        // Both fields: the chunked coding frames this response, and the connection, which a
        // sender of such a message may read differently, carries no further one.
        p->curl->easy_setopt(p->easy, CURLOPT_FORBID_REUSE, 1L);
    }
    HttpReadStream *s = p->owner;
    if (s->options_.followRedirects) {
        bool hasLocation = false;
        for (const auto &h : p->headerLines)
            hasLocation = hasLocation || h.first.compare("Location", Qt::CaseInsensitive) == 0;
        if (hasLocation && (status == 300 || status == 301 || status == 302 || status == 303 ||
                            status == 307 || status == 308)) {
            if (!redirectCarriesBodyElsewhere(*p))
                return n; // libcurl follows it
            // A request body goes to its own origin only: this 3xx is the response, and the
            // transfer ends here, before libcurl could send the body on.
            p->redirectRefused = true;
        }
    }
    HttpResponseHead head;
    head.statusCode = status;
    head.httpVersion = parts.value(0);
    head.headers = p->headerLines;
    char *effective = nullptr;
    if (p->curl->easy_getinfo(p->easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        head.url = QUrl::fromEncoded(effective);
    s->head_ = head;
    if (framing.kind == HttpFieldRules::Framing::Chunked && s->request_.method.toUpper() != "HEAD")
        p->chunked = std::make_unique<HttpChunkedDecoder>();
    long port = 0;
    if (p->curl->easy_getinfo(p->easy, CURLINFO_PRIMARY_PORT, &port) == CURLE_OK && port > 0)
        s->remotePort_ = int(port);
    captureLocalAddress(*p, *s);
    p->headPending = true;
    return p->redirectRefused ? 0 : n;
}

bool HttpReadStream::Private::redirectCarriesBodyElsewhere(const Private &p) {
    const HttpRequest &request = p.owner->request_;
    if (request.body.isEmpty() && !request.bodyStream)
        return false;
    // libcurl follows the first of several Location fields; with more than one the target is
    // ambiguous, so the body goes nowhere and the 3xx is the response.
    QByteArray location;
    int locations = 0;
    for (const auto &h : p.headerLines) {
        if (h.first.compare("Location", Qt::CaseInsensitive) == 0) {
            location = h.second;
            ++locations;
        }
    }
    if (locations != 1)
        return true;
    char *effective = nullptr;
    QUrl from = request.url;
    if (p.curl->easy_getinfo(p.easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        from = QUrl::fromEncoded(effective);
    const QUrl target = from.resolved(QUrl::fromEncoded(location.trimmed()));
    // Anything that is not plainly the same scheme, host and port counts as elsewhere.
    return !target.isValid() || !isSameOrigin(from, target);
}

bool HttpReadStream::isSameOrigin(const QUrl &a, const QUrl &b) {
    const auto port = [](const QUrl &url) {
        return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

size_t HttpReadStream::Private::readCallback(char *buffer, size_t size, size_t count, void *userp) {
    auto *p = static_cast<Private *>(userp);
    QIODevice *body = p->owner->request_.bodyStream.get();
    const qint64 n = body->read(buffer, qint64(size * count));
    if (n > 0)
        return size_t(n);
    if (body->atEnd())
        return 0; // the end of the body
    if (n < 0)
        return CURL_READFUNC_ABORT;
    p->bodyPaused = true;
    return CURL_READFUNC_PAUSE;
}

// libcurl asks only to start the body again (offset 0 from the start).
int HttpReadStream::Private::seekCallback(void *userp, curl_off_t offset, int origin) {
    auto *p = static_cast<Private *>(userp);
    const HttpRequest &request = p->owner->request_;
    if (offset != 0 || origin != SEEK_SET || !request.rewindBody || !request.rewindBody())
        return CURL_SEEKFUNC_CANTSEEK;
    return CURL_SEEKFUNC_OK;
}

void HttpReadStream::Private::resumeBody() {
    if (!bodyPaused || !easy)
        return;
    bodyPaused = false;
    std::unique_lock<std::recursive_mutex> lock;
    if (link)
        lock = std::unique_lock<std::recursive_mutex>(link->mutex);
    curl->easy_pause(easy, receivePaused ? CURLPAUSE_RECV : CURLPAUSE_CONT);
}

void HttpReadStream::Private::resumeReceive() {
    if (!receivePaused || !easy)
        return;
    receivePaused = false;
    std::unique_lock<std::recursive_mutex> lock;
    if (link)
        lock = std::unique_lock<std::recursive_mutex>(link->mutex);
    // libcurl hands the piece it held to writeCallback from here and runs the transfer again
    // from its timer.
    curl->easy_pause(easy, bodyPaused ? CURLPAUSE_SEND : CURLPAUSE_CONT);
}

int HttpReadStream::Private::socketOptionCallback(void *userp, curl_socket_t socket, curlsocktype) {
    static_cast<Private *>(userp)->lastOpenedSocket = socket;
    return CURL_SOCKOPT_OK;
}

size_t HttpReadStream::Private::writeCallback(char *data, size_t size, size_t count, void *userp) {
    auto *p = static_cast<Private *>(userp);
    const size_t n = size * count;
    HttpReadStream *s = p->owner;
    if (p->fileTransfer && !s->head_)
        makeFileTransferHead(*p, *s);
    if (s->bytesAvailable() >= kBufferLimit) {
        // Full: libcurl keeps this piece and receives no more until read() makes room.
        p->receivePaused = true;
        p->bytesPending = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (s->readOffset_ > 0 && s->readOffset_ == s->buffer_.size()) {
        // All read: the block is emptied for reuse, unless a reader still holds it.
        if (s->buffer_.isDetached())
            s->buffer_.resize(0);
        else
            s->buffer_ = QByteArray();
        s->readOffset_ = 0;
    }
    // A new block has room for several of libcurl's pieces, so that it is not grown piece by
    // piece.
    if (s->buffer_.capacity() == 0)
        s->buffer_.reserve(std::max<qsizetype>(qsizetype(n), kBufferStart));
    if (p->chunked) {
        // Bytes after the body's end are not the body's; libcurl ends the transfer there. A piece
        // that breaks the coding hands on nothing of itself.
        const qsizetype before = s->buffer_.size();
        p->chunked->feed(QByteArrayView(data, qsizetype(n)), &s->buffer_);
        if (p->chunked->state() == HttpChunkedDecoder::State::Failed) {
            s->buffer_.truncate(before);
            p->bodyFault = p->chunked->fault();
            return 0; // ends the transfer (libcurl's write error); deliver() reports the fault
        }
        p->bytesPending = true;
        return n;
    }
    s->buffer_.append(data, qsizetype(n));
    p->bytesPending = true;
    return n;
}

void HttpReadStream::Private::makeFileTransferHead(Private &p, HttpReadStream &s) {
    HttpResponseHead head;
    head.url = s.request_.url;
    curl_off_t length = -1;
    if (p.curl->easy_getinfo(p.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        head.headers.append({QByteArrayLiteral("Content-Length"), QByteArray::number(qint64(length))});
    s.head_ = head;
    captureLocalAddress(p, s); // the newest socket: the data connection
    p.headPending = true;
}

void HttpReadStream::deliver() {
    std::weak_ptr<int> alive = alive_;
    if (d->fileTransfer && d->finished && d->result == CURLE_OK && !head_)
        Private::makeFileTransferHead(*d, *this); // an empty file
    if (d->headPending) {
        d->headPending = false;
        if (client_)
            client_->httpReadStreamHasResponseHead(*this);
        if (alive.expired() || !d->easy)
            return;
    }
    // The bytes; then, when the client's reading made room in a full buffer, the piece libcurl
    // held, at once (the rest comes as the transfer runs again).
    for (int pass = 0; pass < 2 && d->bytesPending; ++pass) {
        d->bytesPending = false;
        if (client_ && bytesAvailable() > 0) {
            d->delivering = true;
            client_->httpReadStreamHasBytes(*this);
            if (alive.expired())
                return;
            d->delivering = false;
        }
        if (!d->easy)
            return;
        if (d->receivePaused && bytesAvailable() < kBufferLimit)
            d->resumeReceive();
    }
    if (d->finished && !d->finishDelivered) {
        d->finishDelivered = true;
        const CURLcode result = d->result;
        long osErrno = 0;
        d->curl->easy_getinfo(d->easy, CURLINFO_OS_ERRNO, &osErrno);
        char *primaryIP = nullptr;
        const bool connected = d->curl->easy_getinfo(d->easy, CURLINFO_PRIMARY_IP, &primaryIP) == CURLE_OK &&
                               primaryIP && *primaryIP;
        // The transfer is over: leave the driver now (the connection stays in the thread's cache).
        d->link->driver->remove(this, d->easy);
        d->added = false;
        if (!client_)
            return;
        if (!d->headerFault.isEmpty()) {
            client_->httpReadStreamDidFail(
                *this, URLError::make(URLError::BadServerResponse,
                                      QStringLiteral("malformed response header: %1").arg(d->headerFault)));
        } else if (!d->bodyFault.isEmpty()) {
            client_->httpReadStreamDidFail(
                *this, URLError::make(URLError::BadServerResponse,
                                      QStringLiteral("malformed chunked body: %1").arg(d->bodyFault)));
        } else if (result == CURLE_OK && d->chunked &&
                   d->chunked->state() != HttpChunkedDecoder::State::Complete) {
            client_->httpReadStreamDidFail(
                *this, URLError::make(URLError::BadServerResponse,
                                      QStringLiteral("the chunked body ended before its last chunk")));
        } else if (result == CURLE_OK && !head_) {
            // libcurl can end "successfully" on a connection closed inside the header.
            client_->httpReadStreamDidFail(
                *this, URLError::make(URLError::BadServerResponse,
                                      QStringLiteral("the response header is incomplete")));
        } else if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && d->redirectRefused)) {
            client_->httpReadStreamDidEnd(*this);
        } else if (long code = 0; result == CURLE_UNSUPPORTED_PROTOCOL &&
                                  d->curl->easy_getinfo(d->easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK &&
                                  code >= 300 && code < 400) {
            // A redirection to a scheme this stream does not follow (ftp://, file://) was
            // refused: told apart from a server's bad answer.
            client_->httpReadStreamDidFail(
                *this,
                URLError::make(URLError::UnsupportedURL,
                               QStringLiteral("The redirection to another kind of address is refused")));
        } else {
            client_->httpReadStreamDidFail(*this,
                                           errorForResult(*d->curl, result, osErrno, connected, nullptr));
        }
    }
}

} // namespace pravon
