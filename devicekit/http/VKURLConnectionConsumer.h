// Collects the answer of one URL connection: status, header fields, authentication request,
// completion and error; a subclass may keep the body (processResponseData). Also makes and ends
// the connection timer, which bounds the whole exchange and wakes the waiting run loop when it
// fires. Lives on the thread that opened the connection.
#pragma once

#include "devicekit/http/IVKHTTPStream.h"
#include "devicekit/http/VKHTTPStreamDelegate.h"
#include "devicekit/runloop/VKLevelZeroRunLoopSource.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Error.h"

#include <memory>
#include <optional>

namespace pravon {

// The connection timer: a repeating run-loop timer and the level-zero source it signals.
struct VKConnectionTimer {
    std::shared_ptr<RunLoopTimer> timer;
    std::shared_ptr<VKLevelZeroRunLoopSource> wakeSource;
    bool isValid() const { return timer && timer->isValid(); }
};

class VKURLConnectionConsumer : public VKHTTPStreamDelegate {
public:
    VKURLConnectionConsumer();
    ~VKURLConnectionConsumer() override;

    // A repeating timer of `interval` on the current run loop whose firing ends loading
    // with a time-out and signals a fresh level-zero source scheduled on `runLoop`.
    std::shared_ptr<VKConnectionTimer> connectionTimerWithInterval(Seconds interval,
                                                                   const std::shared_ptr<RunLoop> &runLoop);
    static void invalidateTimer(const std::shared_ptr<VKConnectionTimer> &timer);
    void connectionTimerDidFire(const std::shared_ptr<VKConnectionTimer> &timer);

    bool isLoadingCompleted() const { return loadingCompleted_; }
    const std::optional<Error> &loadingError() const { return loadingError_; }
    std::optional<int> responseStatusCode() const { return responseStatusCode_; }
    const std::optional<VKHTTPHeaderFields> &responseHeader() const { return responseHeader_; }
    const std::shared_ptr<IVKURLAuthenticationRequest> &authenticationRequest() const { return authenticationRequest_; }

    // VKHTTPStreamDelegate; accepted in any order.
    void streamDidFailWithError(IVKHTTPStream &stream, const Error &error) override;
    void streamDidReceiveResponse(IVKHTTPStream &stream) override;
    void streamDidReceiveData(IVKHTTPStream &stream, const QByteArray &data) override;
    void streamDidEnd(IVKHTTPStream &stream) override;

    // Body bytes as they arrive; nothing here.
    virtual void processResponseData(const QByteArray &data);

private:
    bool loadingCompleted_ = false;
    std::optional<Error> loadingError_;
    std::optional<int> responseStatusCode_;
    std::optional<VKHTTPHeaderFields> responseHeader_;
    std::shared_ptr<IVKURLAuthenticationRequest> authenticationRequest_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Keeps the body as well, up to an optional limit: a body that passes it ends loading at once
// with the error DataLengthExceedsMaximum (URL domain), closes the stream and is dropped.
class VKURLDataAccumulationConsumer : public VKURLConnectionConsumer {
public:
    void setMaximumDataLength(qsizetype maximum) { maximumDataLength_ = maximum; }
    qsizetype maximumDataLength() const { return maximumDataLength_; }

    void streamDidReceiveData(IVKHTTPStream &stream, const QByteArray &data) override;
    void processResponseData(const QByteArray &data) override;
    // Null (nullopt) when no body byte arrived.
    const std::optional<QByteArray> &responseData() const { return responseDataStorage_; }

private:
    std::optional<QByteArray> responseDataStorage_;
    qsizetype maximumDataLength_ = -1; // none
};

} // namespace pravon
