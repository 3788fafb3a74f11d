// Answers requests from the file system, shaped like HTTP responses, so that a folder laid out
// like a device's resources stands in for the device. Synchronous: the whole exchange (response,
// data, end) happens inside openInRunLoop on the caller's thread. Keeps its request message.
#pragma once

#include "devicekit/http/IVKHTTPStream.h"
#include "devicekit/http/VKHTTPMessage.h"

namespace pravon {

class VKLocalFileHTTPStream : public IVKHTTPStream {
public:
    explicit VKLocalFileHTTPStream(VKHTTPMessageRef request);

    // GET reads the file, PUT writes the body (the write's error is returned), HEAD checks it
    // exists; any other method only answers. The run loop, time-out and cancellation are unused.
    Status openInRunLoop(const std::shared_ptr<RunLoop> &runLoop, Seconds timeout,
                         const std::function<bool()> &cancellation) override;
    void close() override {}
    VKHTTPStreamDelegate *delegate() const override { return delegate_; }
    void setDelegate(VKHTTPStreamDelegate *delegate) override { delegate_ = delegate; }
    std::optional<VKHTTPHeaderFields> responseHeader() const override { return std::nullopt; }
    std::optional<int> statusCode() const override { return 200; }
    std::shared_ptr<IVKURLAuthenticationRequest> authenticationRequest() const override { return nullptr; }
    Seconds minimumConnectionTimeout() const override { return Seconds(10.0); }
    bool canBeInterrupted() const override { return true; }

    // A folder's URL becomes the URL of the file "index" in it; any other URL stays.
    static QUrl adjustRequestURL(const QUrl &url);
    const VKHTTPMessageRef &request() const { return request_; }

    void reportReceiveResponse();
    void reportData(const QByteArray &data);
    void reportStreamDidEnd();
    // Null: stream error code 2.
    void reportError(const std::optional<Error> &error);

private:
    VKHTTPMessageRef request_;
    VKHTTPStreamDelegate *delegate_ = nullptr;
};

} // namespace pravon
