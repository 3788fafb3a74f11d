// The unit of work of the kit's pipelines: takes the object at the head of its input queue,
// hands it to an execution block that runs asynchronously on the filter's execution queue, and,
// when the block reports success, removes that object from the input queue and puts the block's
// result at the tail of its output queue. It keeps a minimum pause between executions (the
// dequeue rate), goes on by itself while input waits when it is active, reports every outcome to
// its completion block, and can be suspended, cancelled and closed.
//
// Threads: execute(), the flags, the queues and the completion block belong to the starting
// thread (the main thread in the kit), whose run loop must keep running: the completion step of
// every execution reaches it through that run loop, never inside the finish handler. Execution
// blocks run on the execution queue and may call the finish handler from any thread, once.
// executing, cancelled and closed are atomic; named properties are guarded by a lock.
// Owns: its queues (shared), its blocks, its named properties; the execution queue is shared.
#pragma once

#include "analytics/kit/ITLKQueue.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTime.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/ObservableProperty.h"

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pravon {

class RunLoop;
class TLKConfig;

class TLKQueueFilter : public ITLKQueueDelegate, public std::enable_shared_from_this<TLKQueueFilter> {
public:
    static inline const QString ErrorDomain = QStringLiteral("Tallykit");
    enum ErrorCode { CannotExecute = -300, ExecutionException = -302 };
    // The platform's user-cancelled error.
    static Error userCancelledError();
    static inline const QString CocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    static constexpr int UserCancelledCode = 3072;
    static inline const QString ExceptionKey = QStringLiteral("exception");
    static inline const QString DequeueRateKey = QStringLiteral("dequeueRate");
    static inline const QString ConfigKey = QStringLiteral("config");

    enum class Type { None = 0, Producer = 1, Consumer = 2, Transform = 3 };

    // Called with the filter, the output object (invalid: none) and the error.
    using FinishHandler = std::function<void(TLKQueueFilter &, const QVariant &, const std::optional<Error> &)>;
    using CompletionBlock = FinishHandler;
    using ExecutionBlock = std::function<void(TLKQueueFilter &, const QVariant &input, FinishHandler finish)>;
    using ProceedErrorHandler = std::function<void(const Error &, bool *stop)>;
    using Transform = std::function<QVariant(const QVariant &)>;
    using Predicate = std::function<bool(const QVariant &)>;

    // The designated creation: a filter over the queues (either may be null), on the execution
    // queue (the main queue when null), made the delegate of its input queue.
    static std::shared_ptr<TLKQueueFilter> queueFilter(std::shared_ptr<ITLKQueue> inputQueue,
                                                       std::shared_ptr<ITLKQueue> outputQueue, bool active,
                                                       std::shared_ptr<DispatchQueue> executionQueue,
                                                       ExecutionBlock executionBlock,
                                                       CompletionBlock completionBlock = {});
    static std::shared_ptr<TLKQueueFilter> transformQueueFilter(std::shared_ptr<ITLKQueue> inputQueue,
                                                                std::shared_ptr<ITLKQueue> outputQueue, bool active,
                                                                std::shared_ptr<DispatchQueue> executionQueue,
                                                                Transform transform);
    static std::shared_ptr<TLKQueueFilter> consumerQueueFilter(std::shared_ptr<ITLKQueue> inputQueue, bool active,
                                                               std::shared_ptr<DispatchQueue> executionQueue,
                                                               Transform transform);
    static std::shared_ptr<TLKQueueFilter> producerQueueFilter(std::shared_ptr<ITLKQueue> outputQueue, bool active,
                                                               std::shared_ptr<DispatchQueue> executionQueue,
                                                               Transform transform);
    static std::shared_ptr<TLKQueueFilter> testQueueFilter(std::shared_ptr<ITLKQueue> inputQueue,
                                                           std::shared_ptr<ITLKQueue> outputQueue, bool active,
                                                           std::shared_ptr<DispatchQueue> executionQueue,
                                                           Predicate predicate);

    ~TLKQueueFilter() override;
    TLKQueueFilter(const TLKQueueFilter &) = delete;
    TLKQueueFilter &operator=(const TLKQueueFilter &) = delete;

    // executeAfter(nextDispatchTime()).
    void execute();
    // Schedules one execution at `when` (nullopt: now) when the filter can execute; true when
    // one was scheduled. Otherwise the completion block (unless closed) hears -300.
    bool executeAfter(std::optional<DispatchTimePoint> when);
    // The earliest start the dequeue rate allows; nullopt: now.
    std::optional<DispatchTimePoint> nextDispatchTime() const;
    bool canExecute() const;
    virtual bool hasInputObjectsAvailable() const;
    virtual void cancel();
    virtual void close();
    bool shouldProceedAfterError(const Error &error) const;
    bool canProceedWithNextObjectAfterCompletionWithError(const std::optional<Error> &error) const;

    void setProperty(const QVariant &value, const QString &key);
    QVariant propertyForKey(const QString &key) const;
    double dequeueRate() const;
    void setDequeueRate(double seconds);
    // The configuration kept under "config" (the tracker gives each filter a flattened copy).
    std::shared_ptr<TLKConfig> config() const;
    void setConfig(const std::shared_ptr<TLKConfig> &config);

    Type type() const;
    std::shared_ptr<ITLKQueue> inputQueue() const { return inputQueue_; }
    std::shared_ptr<ITLKQueue> outputQueue() const { return outputQueue_; }
    bool isActive() const { return active_; }
    bool isSuspended() const { return suspended_; }
    void setSuspended(bool suspended) { suspended_ = suspended; }
    bool isExecuting() const { return executing_.get(); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isClosed() const { return closed_.load(); }
    CompletionBlock completionBlock() const { return completionBlock_; }
    void setCompletionBlock(CompletionBlock block) { completionBlock_ = std::move(block); }
    ProceedErrorHandler proceedErrorHandler() const { return proceedErrorHandler_; }
    void setProceedErrorHandler(ProceedErrorHandler handler) { proceedErrorHandler_ = std::move(handler); }
    std::shared_ptr<DispatchQueue> executionQueue() const { return executionQueue_; }
    void setExecutionQueue(std::shared_ptr<DispatchQueue> queue) { executionQueue_ = std::move(queue); }
    std::optional<DispatchTimePoint> lastExecutedTime() const { return lastExecutedTime_; }

    // Observation of `executing`, told on the starting thread (old, new).
    using ExecutingObserver = std::function<void(bool oldValue, bool newValue)>;
    [[nodiscard]] Observation observeExecuting(ExecutingObserver observer);

    void queueDidEnqueueObjects(ITLKQueue &queue, const QVariantList &objects) override;

    virtual QString className() const { return QStringLiteral("TLKQueueFilter"); }
    QString description() const;

protected:
    TLKQueueFilter(std::shared_ptr<ITLKQueue> inputQueue, std::shared_ptr<ITLKQueue> outputQueue, bool active,
                   std::shared_ptr<DispatchQueue> executionQueue, ExecutionBlock executionBlock,
                   CompletionBlock completionBlock);
    // Second step of creation, once the filter is held by a shared_ptr: becomes the delegate of
    // its input queue.
    void attachToInputQueue();
    template <typename T> static std::shared_ptr<T> attached(std::shared_ptr<T> filter) {
        filter->attachToInputQueue();
        return filter;
    }

private:
    void runStep(const QVariant &input);
    void completionStep(const QVariant &input, const QVariant &output, std::optional<Error> error);
    FinishHandler makeFinishHandler(const QVariant &input);
    static ExecutionBlock transformBlock(Transform transform);

    std::shared_ptr<DispatchQueue> executionQueue_;
    const bool active_;
    bool suspended_ = false;
    std::atomic<bool> cancelled_{false};
    ObservableProperty<bool> executing_{false};
    std::atomic<bool> closed_{false};
    const std::shared_ptr<ITLKQueue> inputQueue_;
    const std::shared_ptr<ITLKQueue> outputQueue_;
    ProceedErrorHandler proceedErrorHandler_;
    CompletionBlock completionBlock_;
    const ExecutionBlock executionBlock_;
    mutable std::recursive_mutex propertiesMutex_;
    std::optional<QVariantMap> properties_;
    std::shared_ptr<TLKConfig> config_; // guarded by propertiesMutex_; the "config" property
    std::optional<DispatchTimePoint> lastExecutedTime_;
    std::weak_ptr<RunLoop> startingRunLoop_;
};

} // namespace pravon
