#include "ipp/transport/IPPConnectionHandler.h"

#include "devicekit/http/VKHTTPAuthentication.h"
#include "devicekit/url/VKURL.h"
#include "ipp/IPPInputStreamExtensions.h"
#include "ipp/IPPMessageStream.h"
#include "ipp/IPPServerSettings.h"
#include "ipp/IPPServerURIs.h"
#include "ipp/transport/IPPRequest.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/net/URLError.h"

#include <QBuffer>
#include <cerrno>
#include <dlfcn.h>
#include <mutex>

namespace pravon {

namespace {

std::mutex wakeUpMutex;
std::function<void()> &wakeUpOverride() {
    static std::function<void()> fn;
    return fn;
}

void wakeUpLocalServer() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(wakeUpMutex);
        fn = wakeUpOverride();
    }
    if (fn)
        fn();
    else
        IPPConnectionHandler::launchCUPSDeamon();
}

VKHTTPHeaderFields fieldsOf(const HttpResponseHead &head) {
    VKHTTPHeaderFields fields;
    for (const auto &h : head.headers)
        fields.append(QString::fromLatin1(h.first), QString::fromLatin1(h.second));
    return fields.merged();
}

} // namespace

std::shared_ptr<IPPConnectionHandler>
IPPConnectionHandler::connectionForRequest(const std::shared_ptr<IPPRequest> &request, const QUrl &target) {
    return std::make_shared<IPPConnectionHandler>(request, target);
}

IPPConnectionHandler::IPPConnectionHandler(std::weak_ptr<IPPRequest> request, QUrl target)
    : request_(std::move(request)), targetURI_(std::move(target)) {}

IPPConnectionHandler::~IPPConnectionHandler() {
    stop();
    // Like the stream that read it, the message stream goes away on the exchange's loop.
    if (lastBody_ && loop_)
        loop_->perform([body = std::move(lastBody_)] {});
}

// URLs and requests ---------------------------------------------------------------------------

std::optional<QUrl> IPPConnectionHandler::HTTPURLForIPPTargetURL(const QUrl &target, bool useEncryption) {
    if (!target.isValid() || target.host().isEmpty())
        return std::nullopt;
    const int port = target.port() > 0 ? target.port() : IPPServerSettings::kDefaultIPPPort;
    QString path = target.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    const QString text = target.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (text.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    const QString scheme = target.scheme().toLower();
    const bool secure = useEncryption || scheme == QLatin1String("https") || scheme == QLatin1String("ipps");
    const QString host = VKURL::prepareAndEscapeHost(target.host(QUrl::FullyDecoded));
    const QUrl url(QStringLiteral("%1://%2:%3%4")
                       .arg(secure ? QStringLiteral("https") : QStringLiteral("http"), host, QString::number(port), path),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<HttpRequest>
IPPConnectionHandler::HTTPRequestForIPPRequest(IPPRequest &request, const QUrl &target, bool useEncryption,
                                               Error *error) {
    const std::optional<QUrl> url = HTTPURLForIPPTargetURL(target, useEncryption);
    if (!url) {
        if (error)
            *error = URLError::make(URLError::BadURL, QStringLiteral("no HTTP URL"));
        return std::nullopt;
    }
    HttpRequest http;
    http.method = "POST";
    http.url = *url;
    http.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/ipp")));
    if (std::unique_ptr<IPPMessageStream> stream = request.messageStream()) {
        http.headers.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
        if (!stream->open(QIODevice::ReadOnly)) {
            if (error)
                *error = URLError::make(URLError::Unknown, QStringLiteral("the document data cannot be opened"));
            return std::nullopt;
        }
        // Read as the connection takes it, so a document of any size goes out in pieces.
        http.bodyStream = std::shared_ptr<QIODevice>(std::move(stream));
    } else {
        http.body = request.dataRepresentation();
    }
    return http;
}

// Errors --------------------------------------------------------------------------------------

Error IPPConnectionHandler::IPPErrorForHTTPErrorCode(int httpStatus) {
    int status = IPPStatusCode::ServerErrorServiceUnavailable;
    switch (httpStatus) {
    case 400:
        status = IPPStatusCode::ClientErrorBadRequest;
        break;
    case 401:
        status = IPPStatusCode::ClientErrorNotAuthorized;
        break;
    case 403:
        status = IPPStatusCode::ClientErrorForbidden;
        break;
    case 404:
        status = IPPStatusCode::ClientErrorNotFound;
        break;
    case 407:
        status = IPPStatusCode::ClientErrorNotAuthorized;
        break;
    case 408:
        status = IPPStatusCode::ClientErrorTimeout;
        break;
    case 410:
        status = IPPStatusCode::ClientErrorGone;
        break;
    default:
        break;
    }
    return Error::make(IPPMessage::ErrorDomain, status, IPPResponse::statusDescriptionForStatusCode(status),
                       Error(HTTPErrorDomain, httpStatus));
}

Error IPPConnectionHandler::IPPErrorForURLError(const Error &urlError) {
    int status = IPPStatusCode::ServerErrorServiceUnavailable;
    if (urlError.domain == URLError::domain()) {
        if (urlError.code == URLError::UserAuthenticationRequired ||
            urlError.code == URLError::UserCancelledAuthentication)
            status = IPPStatusCode::ClientErrorNotAuthenticated;
        else if (urlError.code == URLError::TimedOut)
            status = IPPStatusCode::ClientErrorTimeout;
    }
    return Error::make(IPPMessage::ErrorDomain, status, IPPResponse::statusDescriptionForStatusCode(status),
                       urlError);
}

// Waking the local print server ------------------------------------------------------------------

void IPPConnectionHandler::setLocalServerWakeUp(std::function<void()> wakeUp) {
    std::lock_guard<std::mutex> lock(wakeUpMutex);
    wakeUpOverride() = std::move(wakeUp);
}

void IPPConnectionHandler::launchCUPSDeamon() {
    // The CUPS library's own types stay opaque: only pointers cross the boundary.
    using HttpConnect2 = void *(*)(const char *, int, void *, int, int, int, int, int *);
    using GetDests2 = int (*)(void *, void **);
    using FreeDests = void (*)(int, void *);
    using HttpClose = void (*)(void *);
    constexpr int kAddressFamilyUnspecified = 0; // AF_UNSPEC
    constexpr int kEncryptionIfRequested = 0;    // HTTP_ENCRYPTION_IF_REQUESTED
    constexpr int kConnectTimeoutMs = 5000;

    // Opened once and kept: the library keeps per-thread state with destructors that run when a
    // thread ends, so it must not be unloaded while the process runs.
    static void *const library = dlopen("libcups.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return;
    auto connect = reinterpret_cast<HttpConnect2>(dlsym(library, "httpConnect2"));
    auto getDests = reinterpret_cast<GetDests2>(dlsym(library, "cupsGetDests2"));
    auto freeDests = reinterpret_cast<FreeDests>(dlsym(library, "cupsFreeDests"));
    auto close = reinterpret_cast<HttpClose>(dlsym(library, "httpClose"));
    if (!connect || !getDests || !freeDests || !close)
        return;
    // Against the configured server, not the library's own default: the connection is what
    // starts an on-demand server, the listing makes sure it answers.
    const QByteArray host = IPPServerSettings::localServerHost().toUtf8();
    void *http = connect(host.constData(), IPPServerSettings::localServerPort(), nullptr,
                         kAddressFamilyUnspecified, kEncryptionIfRequested, 1, kConnectTimeoutMs, nullptr);
    if (!http)
        return;
    void *dests = nullptr;
    const int count = getDests(http, &dests);
    freeDests(count, dests);
    close(http);
}

// Exchange -----------------------------------------------------------------------------------------

void IPPConnectionHandler::start() {
    if (running_)
        return;
    running_ = true;
    ++exchange_;
    delegateHolder_ = delegate_.lock();
    loop_ = runLoop_ ? runLoop_ : RunLoop::current();
    if (loop_->isCurrent()) {
        startOnLoop();
        return;
    }
    std::weak_ptr<IPPConnectionHandler> weak = weak_from_this();
    const quint64 exchange = exchange_;
    loop_->perform([weak, exchange] {
        if (auto self = weak.lock();
            self && self->running_ && self->exchange_ == exchange && !self->connection_)
            self->startOnLoop();
    });
}

void IPPConnectionHandler::startOnLoop() {
    std::weak_ptr<IPPConnectionHandler> weak = weak_from_this();
    const quint64 exchange = exchange_;
    const std::shared_ptr<IPPRequest> request = request_.lock();
    std::optional<HttpRequest> http;
    Error failure = URLError::make(URLError::BadURL, QStringLiteral("no HTTP URL"));
    if (request)
        http = HTTPRequestForIPPRequest(*request, targetURI_, useEncryption_, &failure);
    if (http && http->bodyStream) {
        // Every attempt sends the whole document: an earlier attempt's reading of the same data
        // is undone, or, when it cannot be, the request fails rather than send part of it.
        auto body = std::static_pointer_cast<IPPMessageStream>(http->bodyStream);
        if (lastBody_ && lastBody_->dataStream() == body->dataStream() && !lastBody_->rewind()) {
            http.reset();
            failure = URLError::make(URLError::RequestBodyStreamExhausted,
                                     QStringLiteral("The document data cannot be read again for another attempt"));
        } else {
            lastBody_ = body;
            std::weak_ptr<IPPMessageStream> weakBody = body;
            http->rewindBody = [weakBody] {
                const std::shared_ptr<IPPMessageStream> b = weakBody.lock();
                return b && b->rewind();
            };
        }
    }
    if (!http) {
        // Reported from the loop, like every other outcome: the request waits for one report.
        loop_->perform([weak, exchange, failure] {
            auto self = weak.lock();
            if (!self || !self->running_ || self->exchange_ != exchange)
                return;
            self->notifyIPPError(IPPErrorForURLError(failure));
            self->stop();
        });
        return;
    }
    httpURL_ = http->url;
    if (authentication_) {
        VKHTTPMessageRef message = VKHTTPMessage::makeRequest("POST", http->url);
        message->setBody(http->body);
        if (authentication_->applyCredentials(*message, userName_, password_))
            if (const auto value = message->headerField(QStringLiteral("Authorization")))
                http->headers.append(qMakePair(QByteArray("Authorization"), value->toLatin1()));
    }
    HttpReadStreamOptions options;
    options.followRedirects = false;
    if (!acceptedCertificate_.isEmpty() && http->url.host() == acceptedHost_ && http->url.port() == acceptedPort_)
        options.pinnedCertificate = acceptedCertificate_;
    options.useSystemProxy = true;
    options.persistentConnection = true;
    // An unencrypted exchange with a printer's address needs nothing of libcurl (no redirection
    // is followed, credentials are this handler's own fields): it goes over a plain socket.
    options.preferPlainSocket = true;
    data_.clear();
    HTTPResponse_.reset();
    connection_ = std::make_unique<HttpReadStream>(std::move(*http), options);
    connection_->setClient(this);

    const Seconds timeout = request->timeoutInterval();
    if (timeout > Seconds::zero()) {
        const auto deadline = RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(timeout);
        timeoutTimer_ = RunLoopTimer::scheduled(loop_, deadline, [weak, exchange](RunLoopTimer &) {
            auto self = weak.lock();
            if (self && self->running_ && self->exchange_ == exchange && self->connection_)
                self->onDidFinishWithError(
                    URLError::make(URLError::TimedOut, QStringLiteral("The request timed out.")));
        });
    }
    const Status opened = connection_->open();
    if (!opened) {
        const Error error = opened.error();
        loop_->perform([weak, exchange, error] {
            auto self = weak.lock();
            if (self && self->running_ && self->exchange_ == exchange)
                self->onDidFinishWithError(error);
        });
    }
}

void IPPConnectionHandler::stop() {
    if (timeoutTimer_) {
        timeoutTimer_->invalidate();
        timeoutTimer_.reset();
    }
    if (connection_) {
        connection_->setClient(nullptr);
        connection_->close();
        // The stream may be in the middle of calling us: it goes away after this event.
        std::shared_ptr<HttpReadStream> old(std::move(connection_));
        if (loop_)
            loop_->perform([old] {});
    }
    running_ = false;
    delegateHolder_.reset();
}

void IPPConnectionHandler::restart() {
    const auto self = shared_from_this();
    const auto keep = delegateHolder_;
    stop();
    start();
}

void IPPConnectionHandler::deliver(std::function<void(IIPPConnectionHandlerDelegate &)> call) {
    std::shared_ptr<IIPPConnectionHandlerDelegate> d = delegateHolder_ ? delegateHolder_ : delegate_.lock();
    if (!d)
        return;
    if (delegateQueue_)
        delegateQueue_->addOperation([d, call = std::move(call)] { call(*d); });
    else
        call(*d);
}

// Stream callbacks ---------------------------------------------------------------------------------

void IPPConnectionHandler::httpReadStreamHasResponseHead(HttpReadStream &stream) {
    HTTPResponse_ = stream.responseHead();
    data_.clear();
}

void IPPConnectionHandler::httpReadStreamHasBytes(HttpReadStream &stream) {
    const auto self = shared_from_this();
    while (stream.bytesAvailable() > 0) {
        data_ += stream.read(stream.bytesAvailable());
        if (data_.size() > kMaximumResponseBytes) {
            if (timeoutTimer_)
                timeoutTimer_->invalidate();
            notifyIPPError(Error::make(
                IPPMessage::ErrorDomain, IPPMessage::kDecodeErrorCode,
                QStringLiteral("The response is larger than %1 bytes").arg(kMaximumResponseBytes)));
            stop();
            return;
        }
    }
}

void IPPConnectionHandler::httpReadStreamDidEnd(HttpReadStream &) {
    const auto self = shared_from_this();
    onFinishLoadingWithHTTPStatusCode(HTTPResponse_ ? HTTPResponse_->statusCode : 0, data_);
}

void IPPConnectionHandler::httpReadStreamDidFail(HttpReadStream &, const Error &error) {
    const auto self = shared_from_this();
    onDidFinishWithError(error);
}

// Outcomes -----------------------------------------------------------------------------------------

void IPPConnectionHandler::onFinishLoadingWithHTTPStatusCode(int statusCode, const QByteArray &data) {
    const auto self = shared_from_this();
    if (timeoutTimer_)
        timeoutTimer_->invalidate();
    if (statusCode == 200) {
        decodeIPPMessageFromData(data);
        stop();
        return;
    }
    if (statusCode == 426 && upgradeRestarts_ < kMaximumUpgradeRestarts) {
        ++upgradeRestarts_;
        useEncryption_ = true;
        restart();
        return;
    }
    if (statusCode == 401 && askForHTTPCredentials(statusCode, data))
        return;
    notifyIPPError(IPPErrorForHTTPErrorCode(statusCode));
    stop();
}

bool IPPConnectionHandler::askForHTTPCredentials(int statusCode, const QByteArray &) {
    if (authenticationAttempts_ >= kMaximumAuthenticationAttempts || !HTTPResponse_)
        return false;
    std::shared_ptr<VKHTTPAuthentication> auth =
        VKHTTPAuthentication::makeFromResponse(statusCode, fieldsOf(*HTTPResponse_));
    if (!auth || !auth->isValid())
        return false;
    VKURLProtectionSpace space;
    space.host = httpURL_.host();
    space.port = httpURL_.port();
    space.protocol = httpURL_.scheme();
    space.realm = auth->realm();
    space.authenticationMethod = auth->method();
    std::weak_ptr<IPPConnectionHandler> weak = weak_from_this();
    askForCredentials(space, [weak, auth, statusCode](IPPAuthenticationChallenge::Answer answer,
                                                      const QString &user, const QString &password) {
        auto self = weak.lock();
        if (!self)
            return;
        if (answer == IPPAuthenticationChallenge::Answer::UseCredential) {
            self->authentication_ = auth;
            self->userName_ = user;
            self->password_ = password;
            ++self->authenticationAttempts_;
            self->restart();
            return;
        }
        self->notifyIPPError(IPPErrorForHTTPErrorCode(statusCode));
        self->stop();
    });
    return true;
}

void IPPConnectionHandler::askForCredentials(const VKURLProtectionSpace &space, ChallengeAnswer then) {
    std::weak_ptr<IPPConnectionHandler> weak = weak_from_this();
    const quint64 exchange = exchange_;
    const std::shared_ptr<RunLoop> loop = loop_;
    auto challenge = std::make_shared<IPPAuthenticationChallenge>(
        space, authenticationAttempts_, [weak, exchange, loop, then](IPPAuthenticationChallenge &c) {
            const auto answer = c.answer();
            const QString user = c.userName();
            const QString password = c.password();
            // Always from the loop: the answer may come from inside the delegate call, or from
            // the delegate queue's thread.
            loop->perform([weak, exchange, then, answer, user, password] {
                auto self = weak.lock();
                if (self && self->running_ && self->exchange_ == exchange)
                    then(answer, user, password);
            });
        });
    std::shared_ptr<IIPPConnectionHandlerDelegate> d = delegateHolder_ ? delegateHolder_ : delegate_.lock();
    if (!d) {
        challenge->continueWithoutCredential();
        return;
    }
    deliver([challenge](IIPPConnectionHandlerDelegate &delegate) {
        delegate.connectionHandlerDidReceiveAuthenticationChallenge(challenge);
    });
}

void IPPConnectionHandler::onDidFinishWithError(const Error &error) {
    const auto self = shared_from_this();
    if (timeoutTimer_)
        timeoutTimer_->invalidate();
    Error urlError = error;
    if (error.domain == POSIXError::domain() && error.code == ECONNREFUSED)
        urlError = Error::make(URLError::domain(), URLError::CannotConnectToHost,
                               error.localizedDescription(), error);
    const bool refused =
        urlError.domain == URLError::domain() && urlError.code == URLError::CannotConnectToHost;
    if (refused && TVKFallbackURLs::isLocalCUPSServerURL(httpURL_) &&
        retryAfterErrorCount_ < kMaximumWakeUpRetries) {
        const auto keep = delegateHolder_;
        stop();
        wakeUpLocalServer();
        ++retryAfterErrorCount_;
        start();
        return;
    }
    if (urlError.domain == URLError::domain() && urlError.code == URLError::ServerCertificateUntrusted &&
        acceptedCertificate_.isEmpty() && connection_ && !connection_->presentedCertificate().isEmpty()) {
        // The exchange is over; what happens next is the delegate's answer, which concerns the
        // very certificate presented.
        const QByteArray presented = connection_->presentedCertificate();
        if (connection_) {
            connection_->setClient(nullptr);
            connection_->close();
            std::shared_ptr<HttpReadStream> old(std::move(connection_));
            loop_->perform([old] {});
        }
        VKURLProtectionSpace space;
        space.host = httpURL_.host();
        space.port = httpURL_.port();
        space.protocol = httpURL_.scheme();
        space.authenticationMethod = IPPAuthenticationChallenge::authenticationMethodServerTrust();
        std::weak_ptr<IPPConnectionHandler> weak = weak_from_this();
        askForCredentials(space, [weak, urlError, presented, space](IPPAuthenticationChallenge::Answer answer,
                                                                    const QString &, const QString &) {
            auto handler = weak.lock();
            if (!handler)
                return;
            if (answer == IPPAuthenticationChallenge::Answer::AcceptServerTrust) {
                handler->acceptedCertificate_ = presented;
                handler->acceptedHost_ = space.host;
                handler->acceptedPort_ = space.port;
                handler->restart();
                return;
            }
            handler->notifyIPPError(IPPErrorForURLError(urlError));
            handler->stop();
        });
        return;
    }
    notifyIPPError(IPPErrorForURLError(urlError));
    stop();
}

void IPPConnectionHandler::decodeIPPMessageFromData(const QByteArray &data) {
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    Result<IPPResponsePtr> decoded = IPPResponse::fromStream(buffer.get());
    if (!decoded) {
        buffer->close();
        notifyIPPError(Error(IPPMessage::ErrorDomain, IPPMessage::kDecodeErrorCode));
        return;
    }
    IPPResponsePtr response = decoded.value();
    const std::optional<Error> error =
        response->successfulOk() ? std::nullopt : std::optional<Error>(response->status());
    deliver([response, error, buffer](IIPPConnectionHandlerDelegate &d) {
        d.connectionHandlerDidReceiveResponse(response, error);
        std::shared_ptr<QIODevice> out = d.connectionHandlerDataStreamForResponse(response);
        if (out) {
            if (!out->isOpen())
                out->open(QIODevice::WriteOnly);
            IPP_NSInputStreamExtensions::transferContentsTo(*buffer, out.get());
            out->close();
        }
        buffer->close();
        d.connectionHandlerDidReceiveDataStream(out, response);
    });
}

void IPPConnectionHandler::notifyIPPError(const Error &error) {
    deliver(
        [error](IIPPConnectionHandlerDelegate &d) { d.connectionHandlerDidReceiveResponse(nullptr, error); });
}

} // namespace pravon
