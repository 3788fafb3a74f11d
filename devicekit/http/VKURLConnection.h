// The kit's plain HTTP client: one request (GET, HEAD, PUT or POST) over a stream that a stream
// provider hands out, whatever the transport. Builds the HTTP/1.1 request message with the fields
// every request carries, opens the stream on the current run loop with an optional connection
// timer, and lets a consumer collect the answer. It does not wait by itself: its user spins the
// run loop until isLoadingCompleted(), then closes it and reads the consumer.
// Lives on the thread that opens it; owns its stream, message reference and timer.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnectionConsumer.h"

#include <QUrl>
#include <memory>

namespace pravon {

class VKURLConnection {
public:
    // Null without message or consumer, or when the provider makes no stream. The standard fields
    // are set on the very message the stream holds.
    static std::unique_ptr<VKURLConnection> connectionWithHTTPMessage(const VKHTTPMessageRef &message,
                                                                      const IVKHTTPStreamProviderRef &provider,
                                                                      const std::shared_ptr<VKURLConnectionConsumer> &consumer,
                                                                      const QUrl &url);
    static std::unique_ptr<VKURLConnection> connectionWithGETRequest(const QUrl &url,
                                                                     const IVKHTTPStreamProviderRef &provider,
                                                                     const std::shared_ptr<VKURLConnectionConsumer> &consumer);
    static std::unique_ptr<VKURLConnection> connectionWithHEADRequest(const QUrl &url,
                                                                      const IVKHTTPStreamProviderRef &provider,
                                                                      const std::shared_ptr<VKURLConnectionConsumer> &consumer);
    // Null unless data and content type are given.
    static std::unique_ptr<VKURLConnection> connectionWithPUTRequest(const QUrl &url,
                                                                     const IVKHTTPStreamProviderRef &provider,
                                                                     const std::shared_ptr<VKURLConnectionConsumer> &consumer,
                                                                     const std::optional<QByteArray> &data,
                                                                     const QString &contentType);
    static std::unique_ptr<VKURLConnection> connectionWithPOSTRequest(const QUrl &url,
                                                                      const IVKHTTPStreamProviderRef &provider,
                                                                      const std::shared_ptr<VKURLConnectionConsumer> &consumer,
                                                                      const std::optional<QByteArray> &data,
                                                                      const QString &contentType);

    // Host (and Connection: close for http and https) as every request carries them.
    static void setupRequestHeaders(VKHTTPMessage &message, const QUrl &url);
    static VKHTTPMessageRef newGETRequestWithURL(const QUrl &url);
    // A request with a body always carries Content-Length and Content-Type.
    static VKHTTPMessageRef newPUTRequestWithURL(const QUrl &url, const std::optional<QByteArray> &data,
                                                 const QString &contentType);
    static VKHTTPMessageRef newPOSTRequestWithURL(const QUrl &url, const std::optional<QByteArray> &data,
                                                  const QString &contentType);

    VKURLConnection(const QUrl &url, std::shared_ptr<VKURLConnectionConsumer> consumer, VKHTTPMessageRef message,
                    IVKHTTPStreamRef stream);
    ~VKURLConnection();

    // Puts the credentials into this connection's request; call before opening.
    bool applyAuthenticationForRequest(IVKURLAuthenticationRequest &request, const QString &userName,
                                       const QString &password);
    // Opens the stream on the current run loop; a time-out above 0.1 s starts the connection timer
    // with the larger of it and the stream's minimum. Already opened: success, nothing done.
    Status open(Seconds timeout, const std::function<bool()> &cancellation = {});
    Status openWithError() { return open(Seconds(-1.0)); }
    // Clears the stream's delegate, closes the stream, ends the timer. Harmless when repeated.
    void close();

    bool isOpened() const { return opened_; }
    bool isLoadingCompleted() const { return consumer_->isLoadingCompleted(); }
    bool canBeInterrupted() const { return stream_->canBeInterrupted(); }
    const std::shared_ptr<VKURLConnectionConsumer> &consumer() const { return consumer_; }
    const IVKHTTPStreamRef &stream() const { return stream_; }
    QUrl requestURL() const { return requestURL_; }
    const VKHTTPMessageRef &requestMessage() const { return requestMessage_; }
    const std::shared_ptr<VKConnectionTimer> &connectionTimer() const { return connectionTimer_; }
    void setConnectionTimer(const std::shared_ptr<VKConnectionTimer> &timer) { connectionTimer_ = timer; }

private:
    QUrl requestURL_;
    std::shared_ptr<VKURLConnectionConsumer> consumer_;
    VKHTTPMessageRef requestMessage_;
    IVKHTTPStreamRef stream_;
    std::shared_ptr<VKConnectionTimer> connectionTimer_;
    bool opened_ = false;
};

} // namespace pravon
