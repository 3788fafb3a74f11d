// The network transport of the kit's HTTP seam: one request over an HTTP(S) read stream of the
// platform layer, reported to the delegate. Follows redirections (automatically, except for HTTPS
// without certificate validation, where it redirects itself, bounded, repairing broken targets;
// a request body never goes to another origin, and a request that may not be redirected gets its
// 3xx as the response),
// uses the system proxy settings on request, relaxes TLS checks on request. Body bytes reach the
// delegate in order as they arrive, all that is waiting in one piece (the read stream's buffer,
// handed on without a copy).
// Lives on the thread whose run loop it was opened in; all callbacks come there. Owns its read
// stream and keeps the request message it was made with.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "platform/net/HttpReadStream.h"

#include <memory>

namespace pravon {

class VKNetworkHTTPStream : public IVKHTTPStream, public HttpReadStreamClient {
public:
    static constexpr int kMaximumManualRedirections = HttpReadStreamOptions::kMaximumRedirections;

    // preferPlainSocket: see HttpReadStreamOptions.
    VKNetworkHTTPStream(VKHTTPMessageRef request, bool useProxy, bool validateCertificate,
                        bool preferPlainSocket = false);
    ~VKNetworkHTTPStream() override;

    // Starts the exchange (the first call only); always succeeds: failures reach the delegate.
    Status openInRunLoop(const std::shared_ptr<RunLoop> &runLoop, Seconds timeout,
                         const std::function<bool()> &cancellation) override;
    void close() override;
    VKHTTPStreamDelegate *delegate() const override { return delegate_; }
    void setDelegate(VKHTTPStreamDelegate *delegate) override { delegate_ = delegate; }
    std::optional<VKHTTPHeaderFields> responseHeader() const override { return responseHeader_; }
    std::optional<int> statusCode() const override { return statusCode_; }
    std::shared_ptr<IVKURLAuthenticationRequest> authenticationRequest() const override {
        return authenticationRequest_;
    }
    Seconds minimumConnectionTimeout() const override { return Seconds(20.0); }
    bool canBeInterrupted() const override { return true; }

    bool useProxy() const { return useProxy_; }
    bool validateCertificate() const { return validateCertificate_; }
    const VKHTTPMessageRef &request() const { return request_; }
    QUrl requestURL() const { return request_->url(); }
    QUrl lastURL() const { return lastURL_; }
    const HttpReadStream *stream() const { return stream_.get(); }
    int redirectionCount() const { return redirections_; }

    // Makes the read stream for a request to url (subclasses supply their own).
    virtual std::unique_ptr<HttpReadStream> makeInputStreamForRequest(const VKHTTPMessage &request,
                                                                      const QUrl &url);
    void openStreamForRequest(const VKHTTPMessage &request, const QUrl &url);
    // True when a redirection was started for the 3xx response.
    bool performRedirectionForResponse(const VKHTTPHeaderFields &response, HttpReadStream &stream);

    // HttpReadStreamClient
    void httpReadStreamHasResponseHead(HttpReadStream &stream) override;
    void httpReadStreamHasBytes(HttpReadStream &stream) override;
    void httpReadStreamDidEnd(HttpReadStream &stream) override;
    void httpReadStreamDidFail(HttpReadStream &stream, const Error &error) override;

    // The stream-domain error for a read-stream error.
    static Error mapReadStreamError(const Error &error);

private:
    VKHTTPMessageRef request_;
    bool useProxy_;
    bool validateCertificate_;
    bool preferPlainSocket_;
    VKHTTPStreamDelegate *delegate_ = nullptr;
    std::unique_ptr<HttpReadStream> stream_;
    std::shared_ptr<RunLoop> runLoop_;
    QUrl lastURL_;
    std::optional<VKHTTPHeaderFields> responseHeader_;
    std::optional<int> statusCode_;
    std::shared_ptr<IVKURLAuthenticationRequest> authenticationRequest_;
    int redirections_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace pravon
