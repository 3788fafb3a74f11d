// The carrier of one IPP request to its target, and what it tells the request. IPPRequest sends
// itself through one of these (the library's IPPConnectionHandler, or one its delegate supplies)
// and is its delegate. The handler lives on the thread it is started on; its delegate calls come
// on its delegate queue, else on its run loop, else on the starting thread's run loop.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <memory>
#include <optional>

class QIODevice;

namespace pravon {

class IPPAuthenticationChallenge;
class IPPResponse;
class OperationQueue;
class RunLoop;

class IIPPConnectionHandlerDelegate {
public:
    virtual ~IIPPConnectionHandlerDelegate() = default;
    // The exchange ended with a response, an error, or both.
    virtual void connectionHandlerDidReceiveResponse(const std::shared_ptr<IPPResponse> &response,
                                                     const std::optional<Error> &error) {}
    // A writable device for the data after the response, or null to drop it.
    virtual std::shared_ptr<QIODevice>
    connectionHandlerDataStreamForResponse(const std::shared_ptr<IPPResponse> &) {
        return nullptr;
    }
    // That data has been written (the device is null when none was given).
    virtual void connectionHandlerDidReceiveDataStream(const std::shared_ptr<QIODevice> &stream,
                                                       const std::shared_ptr<IPPResponse> &response) {}
    // Credentials are asked for. Implementations answer the challenge (now or later).
    virtual void connectionHandlerDidReceiveAuthenticationChallenge(
        const std::shared_ptr<IPPAuthenticationChallenge> &challenge);
};

class IIPPConnectionHandler {
public:
    virtual ~IIPPConnectionHandler() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void cancel() = 0;
    virtual std::shared_ptr<RunLoop> runLoop() const = 0;
    virtual void setRunLoop(const std::shared_ptr<RunLoop> &runLoop) = 0;
    virtual QString runLoopMode() const = 0;
    virtual void setRunLoopMode(const QString &mode) = 0;
    virtual std::shared_ptr<OperationQueue> delegateQueue() const = 0;
    virtual void setDelegateQueue(const std::shared_ptr<OperationQueue> &queue) = 0;
    // Not retained except while an exchange runs (from start until stop).
    virtual std::weak_ptr<IIPPConnectionHandlerDelegate> delegate() const = 0;
    virtual void setDelegate(const std::weak_ptr<IIPPConnectionHandlerDelegate> &delegate) = 0;
};

} // namespace pravon
