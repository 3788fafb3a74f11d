// One HTTP exchange of the send filter over the platform's HTTP read streams: sends the request
// as built (method, URL, body, no cached answer), reports the final response's status code, then
// the end, or one failure (including the request's time-out); the answer's body is read and
// dropped. Redirections follow the stream's defaults. A TLS server's certificate must lead to the
// build's certificate authorities for the collection endpoint (a build setting; the system's
// when the build names none). Cancelling ends it without any further report.
// Threads: the thread that starts it (its run loop carries the exchange and every callback).
// Owns: its stream and its time-out timer.
#pragma once

#include "analytics/kit/TLKURLRequest.h"
#include "platform/foundation/Error.h"
#include "platform/net/HttpReadStream.h"

#include <functional>
#include <memory>

namespace pravon {

class RunLoopTimer;

class TLKURLConnection : public HttpReadStreamClient, public std::enable_shared_from_this<TLKURLConnection> {
public:
    struct Callbacks {
        std::function<void(int statusCode)> didReceiveResponse;
        std::function<void()> didFinishLoading;
        std::function<void(const Error &)> didFail;
    };

    // Whether the transport can carry the request (an absolute http or https URL with a host).
    static bool canHandleRequest(const TLKURLRequest &request);

    TLKURLConnection(TLKURLRequest request, Callbacks callbacks);
    ~TLKURLConnection() override;
    TLKURLConnection(const TLKURLConnection &) = delete;
    TLKURLConnection &operator=(const TLKURLConnection &) = delete;

    // Starts on the calling thread's run loop; a refusal is reported through didFail, later.
    void start();
    void cancel();
    const TLKURLRequest &request() const { return request_; }
    QString description() const;

    void httpReadStreamHasResponseHead(HttpReadStream &stream) override;
    void httpReadStreamHasBytes(HttpReadStream &stream) override;
    void httpReadStreamDidEnd(HttpReadStream &stream) override;
    void httpReadStreamDidFail(HttpReadStream &stream, const Error &error) override;

private:
    void end();

    TLKURLRequest request_;
    Callbacks callbacks_;
    std::unique_ptr<HttpReadStream> stream_;
    std::shared_ptr<RunLoopTimer> timeout_;
    bool done_ = false;
};

} // namespace pravon
