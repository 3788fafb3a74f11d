// One HTTP request and its response over some transport (network, USB, local file). Lives on the
// thread of the run loop it is opened in; all delegate callbacks come there.
#pragma once

#include "devicekit/http/IVKURLAuthenticationRequest.h"
#include "devicekit/http/VKHTTPHeaderFields.h"
#include "devicekit/http/VKHTTPStreamDelegate.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class IVKHTTPStream {
public:
    virtual ~IVKHTTPStream() = default;

    // Sends the request and arranges for the response to reach the delegate on `runLoop` (null:
    // the current thread's). Success when the exchange is under way (or already done); an error
    // when it could not start. `timeout` bounds what the stream does inside this call;
    // `cancellation`, when given, answers true once the waiting party was cancelled.
    virtual Status openInRunLoop(const std::shared_ptr<RunLoop> &runLoop, Seconds timeout,
                                 const std::function<bool()> &cancellation) = 0;
    // Stops all delivery to the delegate and releases the transport.
    virtual void close() = 0;

    // Not owned; the owner sets it before opening and clears it before letting the stream go.
    virtual VKHTTPStreamDelegate *delegate() const = 0;
    virtual void setDelegate(VKHTTPStreamDelegate *delegate) = 0;

    // Fields of the final response (repeated names joined by ", "); nullopt until it arrived.
    virtual std::optional<VKHTTPHeaderFields> responseHeader() const = 0;
    // Status of the final response; nullopt until it arrived.
    virtual std::optional<int> statusCode() const = 0;
    // Made by the stream for a final response with status 401; null otherwise.
    virtual std::shared_ptr<IVKURLAuthenticationRequest> authenticationRequest() const = 0;
    // The shortest connection time-out that makes sense for this transport.
    virtual Seconds minimumConnectionTimeout() const = 0;
    // Whether a waiting party may give up on this stream when it is cancelled.
    virtual bool canBeInterrupted() const = 0;
};

using IVKHTTPStreamRef = std::shared_ptr<IVKHTTPStream>;

} // namespace pravon
