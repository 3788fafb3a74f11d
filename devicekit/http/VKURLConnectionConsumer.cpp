/*
 * Collects the outcome of one load from stream callbacks and a connection timer. The end of the
 * stream, a failure or the timer marks loading as completed, and the last two also record an
 * error. The base class drops body data, while VKURLDataAccumulationConsumer stores it up to an
 * optional limit.
 */
#include "devicekit/http/VKURLConnectionConsumer.h"

#include "devicekit/runloop/VKLog.h"
#include "platform/net/URLError.h"

#include <chrono>

namespace pravon {

VKURLConnectionConsumer::VKURLConnectionConsumer() = default;
VKURLConnectionConsumer::~VKURLConnectionConsumer() = default;

std::shared_ptr<VKConnectionTimer> VKURLConnectionConsumer::connectionTimerWithInterval(
    Seconds interval, const std::shared_ptr<RunLoop> &runLoop) {
    auto t = std::make_shared<VKConnectionTimer>();
    t->wakeSource = VKLevelZeroRunLoopSource::make();
    t->wakeSource->scheduleInRunLoop(runLoop);
    const auto period = std::chrono::duration_cast<RunLoopTimer::Duration>(interval);
    // The callback holds a raw this, so the weak reference to alive_ tells it whether the consumer
    // still exists. The timer is captured weakly too, because it owns the RunLoopTimer and a
    // strong capture could keep both alive in a cycle.
    std::weak_ptr<int> alive = alive_;
    std::weak_ptr<VKConnectionTimer> weakTimer = t;
    t->timer = RunLoopTimer::scheduled(
        RunLoop::current(), RunLoop::Clock::now() + period,
        [this, alive, weakTimer](RunLoopTimer &) {
            if (alive.expired())
                return;
            if (auto strong = weakTimer.lock())
                connectionTimerDidFire(strong);
        },
        period);
    return t;
}

// Null and already invalid timers are ignored, so repeated calls do no harm.
void VKURLConnectionConsumer::invalidateTimer(const std::shared_ptr<VKConnectionTimer> &timer) {
    if (!timer || !timer->isValid())
        return;
    VKLog(LogLevel::Debug, "[VKURLConnectionConsumer] - Connection timer invalidated");
    if (timer->wakeSource) {
        VKLog(LogLevel::Debug, "[VKURLConnectionConsumer] - Connection wake source invalidated");
        timer->wakeSource->invalidate();
    }
    timer->timer->invalidate();
}

void VKURLConnectionConsumer::connectionTimerDidFire(const std::shared_ptr<VKConnectionTimer> &timer) {
    // A load that has already ended keeps its result; a late firing must not turn it into a
    // time-out.
    if (loadingCompleted_)
        return;
    VKLog(LogLevel::Info, "[VKURLConnectionConsumer] - Connection timer did fire");
    loadingCompleted_ = true;
    loadingError_ = Error(URLError::domain(), URLError::TimedOut);
    if (timer && timer->isValid() && timer->wakeSource) {
        VKLog(LogLevel::Debug, "[VKURLConnectionConsumer] - Signal for connection timer fired");
        // Signalled last, so that whoever wakes finds the completed flag and the error already
        // set.
        timer->wakeSource->signal();
    }
}

void VKURLConnectionConsumer::streamDidFailWithError(IVKHTTPStream &, const Error &error) {
    loadingError_ = error;
    loadingCompleted_ = true;
}

// Copies what the response offers into the consumer, so it can be read there after the stream is
// closed.
void VKURLConnectionConsumer::streamDidReceiveResponse(IVKHTTPStream &stream) {
    responseStatusCode_ = stream.statusCode();
    responseHeader_ = stream.responseHeader();
    authenticationRequest_ = stream.authenticationRequest();
}

void VKURLConnectionConsumer::streamDidReceiveData(IVKHTTPStream &, const QByteArray &data) {
    processResponseData(data);
}

void VKURLConnectionConsumer::streamDidEnd(IVKHTTPStream &) {
    loadingCompleted_ = true;
}

void VKURLConnectionConsumer::processResponseData(const QByteArray &) {}

void VKURLDataAccumulationConsumer::streamDidReceiveData(IVKHTTPStream &stream, const QByteArray &data) {
    // This also drops data that arrives after the connection timer has ended the load.
    if (isLoadingCompleted())
        return; // past the limit already
    const qsizetype have = responseDataStorage_ ? responseDataStorage_->size() : 0;
    // A negative maximum means no limit. With a maximum of 100 and 80 bytes stored, a piece of 20
    // is accepted and one of 21 ends the load. Subtracting avoids the overflow that adding the two
    // sizes could cause.
    if (maximumDataLength_ >= 0 && data.size() > maximumDataLength_ - have) {
        VKLog(LogLevel::Warning, "[VKURLDataAccumulationConsumer] - Response body passes %lld bytes; loading ends",
              qint64(maximumDataLength_));
        // The partial body is discarded, so a cut-off response cannot be taken for a whole one.
        responseDataStorage_.reset();
        stream.close();
        streamDidFailWithError(stream, Error(URLError::domain(), URLError::DataLengthExceedsMaximum));
        return;
    }
    VKURLConnectionConsumer::streamDidReceiveData(stream, data);
}

void VKURLDataAccumulationConsumer::processResponseData(const QByteArray &data) {
    // Storage is created with the first piece, so a response without body data leaves it unset
    // instead of empty.
    if (!responseDataStorage_)
        responseDataStorage_ = QByteArray();
    // Geometric growth: the network stream delivers the body in many small pieces.
    QByteArray &storage = *responseDataStorage_;
    // With 4000 bytes stored, a capacity of 4096 and a piece of 200, the need is 4200 and the
    // reservation becomes 8192. A piece larger than the doubled capacity gets exactly the size it
    // needs.
    if (storage.size() + data.size() > storage.capacity())
        storage.reserve(std::max(storage.size() + data.size(), storage.capacity() * 2));
    storage.append(data);
}

} // namespace pravon
