/*
 * Builds HTTP requests and ties each one to a stream and a consumer. The GET, HEAD, PUT and POST
 * factories make a message, or null for unusable input, and pass it to connectionWithHTTPMessage,
 * which turns a null message into a null connection. After open(), the stream reports to the
 * consumer as its delegate, and a connection timer may limit the load. close() undoes both and
 * also runs from the destructor.
 */
#include "devicekit/http/VKURLConnection.h"

#include "devicekit/runloop/VKLog.h"

namespace pravon {

std::unique_ptr<VKURLConnection> VKURLConnection::connectionWithHTTPMessage(
    const VKHTTPMessageRef &message, const IVKHTTPStreamProviderRef &provider,
    const std::shared_ptr<VKURLConnectionConsumer> &consumer, const QUrl &url) {
    if (!message || !consumer || !provider)
        return nullptr;
    IVKHTTPStreamRef stream = provider->streamForRequest(message);
    // The stream already refers to this message, so the fields set here reach it as well; they
    // must be in place before the stream is opened.
    setupRequestHeaders(*message, url);
    if (!stream)
        return nullptr;
    return std::make_unique<VKURLConnection>(url, consumer, message, stream);
}

std::unique_ptr<VKURLConnection> VKURLConnection::connectionWithGETRequest(
    const QUrl &url, const IVKHTTPStreamProviderRef &provider, const std::shared_ptr<VKURLConnectionConsumer> &consumer) {
    return connectionWithHTTPMessage(newGETRequestWithURL(url), provider, consumer, url);
}

std::unique_ptr<VKURLConnection> VKURLConnection::connectionWithHEADRequest(
    const QUrl &url, const IVKHTTPStreamProviderRef &provider, const std::shared_ptr<VKURLConnectionConsumer> &consumer) {
    return connectionWithHTTPMessage(url.isEmpty() ? nullptr : VKHTTPMessage::makeRequest("HEAD", url), provider,
                                     consumer, url);
}

std::unique_ptr<VKURLConnection> VKURLConnection::connectionWithPUTRequest(
    const QUrl &url, const IVKHTTPStreamProviderRef &provider, const std::shared_ptr<VKURLConnectionConsumer> &consumer,
    const std::optional<QByteArray> &data, const QString &contentType) {
    return connectionWithHTTPMessage(newPUTRequestWithURL(url, data, contentType), provider, consumer, url);
}

std::unique_ptr<VKURLConnection> VKURLConnection::connectionWithPOSTRequest(
    const QUrl &url, const IVKHTTPStreamProviderRef &provider, const std::shared_ptr<VKURLConnectionConsumer> &consumer,
    const std::optional<QByteArray> &data, const QString &contentType) {
    return connectionWithHTTPMessage(newPOSTRequestWithURL(url, data, contentType), provider, consumer, url);
}

void VKURLConnection::setupRequestHeaders(VKHTTPMessage &message, const QUrl &url) {
    const QString scheme = url.scheme();
    if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
        scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        // QUrl gives an IPv6 host without brackets. For host fe80::1%eth0 and port 8080 the field
        // becomes [fe80::1]:8080; without the brackets the port could not be told from the
        // address.
        QString host = url.host();
        if (host.isEmpty())
            host = QStringLiteral("localhost");
        else if (host.contains(QLatin1Char(':')))
            // An IPv6 address goes in brackets, and without its zone, which means nothing to the
            // device.
            host = QLatin1Char('[') + host.section(QLatin1Char('%'), 0, 0) + QLatin1Char(']');
        // QUrl::port() is -1 when the URL names no port, and the field then carries the host
        // alone.
        if (url.port() >= 0)
            host += QStringLiteral(":%1").arg(url.port());
        message.setHeaderField(QStringLiteral("Host"), host);
        message.setHeaderField(QStringLiteral("Connection"), QStringLiteral("close"));
    } else {
        // Other schemes get a fixed host and no Connection field.
        message.setHeaderField(QStringLiteral("Host"), QStringLiteral("localhost"));
    }
}

VKHTTPMessageRef VKURLConnection::newGETRequestWithURL(const QUrl &url) {
    if (url.isEmpty())
        return nullptr;
    return VKHTTPMessage::makeRequest("GET", url);
}

// Shared by PUT and POST. Absent data or a null content type gives no request, while data that is
// present but empty is valid and is sent with Content-Length 0.
static VKHTTPMessageRef requestWithBody(const QByteArray &method, const QUrl &url, const std::optional<QByteArray> &data,
                                        const QString &contentType) {
    if (url.isEmpty() || !data || contentType.isNull())
        return nullptr;
    auto m = VKHTTPMessage::makeRequest(method, url);
    m->setHeaderField(QStringLiteral("Content-Length"), QString::number(data->size()));
    m->setHeaderField(QStringLiteral("Content-Type"), contentType);
    m->setBody(*data);
    return m;
}

VKHTTPMessageRef VKURLConnection::newPUTRequestWithURL(const QUrl &url, const std::optional<QByteArray> &data,
                                                       const QString &contentType) {
    return requestWithBody("PUT", url, data, contentType);
}

VKHTTPMessageRef VKURLConnection::newPOSTRequestWithURL(const QUrl &url, const std::optional<QByteArray> &data,
                                                        const QString &contentType) {
    return requestWithBody("POST", url, data, contentType);
}

VKURLConnection::VKURLConnection(const QUrl &url, std::shared_ptr<VKURLConnectionConsumer> consumer,
                                 VKHTTPMessageRef message, IVKHTTPStreamRef stream)
    : requestURL_(url), consumer_(std::move(consumer)), requestMessage_(std::move(message)),
      stream_(std::move(stream)) {}

// The stream holds a raw pointer to the consumer, so it has to be cleared before this object gives
// up its reference to the consumer.
VKURLConnection::~VKURLConnection() {
    close();
}

// Changes the request message in place, which is why it has to happen before open().
bool VKURLConnection::applyAuthenticationForRequest(IVKURLAuthenticationRequest &request, const QString &userName,
                                                    const QString &password) {
    return request.applyCredentialsForRequest(*requestMessage_, userName, password);
}

Status VKURLConnection::open(Seconds timeout, const std::function<bool()> &cancellation) {
    if (opened_)
        return {};
    stream_->setDelegate(consumer_.get());
    // Set before the attempt, because close() touches the stream only when this is true. After a
    // failed open, close() therefore still detaches the consumer and closes the stream.
    opened_ = true;
    const Status s = stream_->openInRunLoop(RunLoop::current(), timeout, cancellation);
    if (!s.ok())
        return s;
    // With a time-out of 5 s and a stream minimum of 30 s the timer runs for 30 s. A time-out of
    // 0.1 s or less, including the -1 from openWithError(), starts none.
    if (timeout > 0.1s) {
        const Seconds interval = std::max(timeout, stream_->minimumConnectionTimeout());
        connectionTimer_ = consumer_->connectionTimerWithInterval(interval, RunLoop::current());
        VKLog(LogLevel::Debug, "[VKURLConnection] - Adding connection timer for %.2f", interval.count());
    }
    return {};
}

void VKURLConnection::close() {
    if (opened_) {
        // The delegate goes first, so that nothing the stream reports while closing reaches the
        // consumer.
        stream_->setDelegate(nullptr);
        stream_->close();
        opened_ = false;
    }
    // Handled apart from opened_, since setConnectionTimer() can install a timer on a connection
    // that is not open.
    if (connectionTimer_) {
        VKURLConnectionConsumer::invalidateTimer(connectionTimer_);
        connectionTimer_.reset();
    }
}

} // namespace pravon
