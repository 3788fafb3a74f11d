/*
 * Moves one object at a time from the input queue through an execution block. execute() works out
 * the start time, executeAfter() peeks at the head object and schedules runStep(), and runStep()
 * calls the block with a one-shot finish handler that posts completionStep() back to the run loop
 * the cycle started on. completionStep() settles the queues, then either starts the next cycle or
 * waits as the input queue's delegate. The executing flag is raised when a cycle is scheduled and
 * lowered in completionStep(), so a cycle still waiting out the dequeue rate already counts as
 * executing.
 */
#include "analytics/kit/TLKQueueFilter.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKQueue.h"
#include "analytics/kit/TLKValueForms.h"
#include "devicekit/runloop/VKFormat.h"
#include "platform/dispatch/RunLoop.h"

#include <cmath>
#include <exception>

namespace pravon {

namespace {

void logFilterLine(const TLKQueueFilter &filter, TLKLogger::Tag tag, int line, const QString &message) {
    TLKLogger::log(tag, filter.className(), &filter, line, message);
}

// An activity is tried first so that log lines show its own description; other objects fall back
// to the variant's string form.
QString describeFilterObject(const QVariant &object) {
    if (!object.isValid())
        return QStringLiteral("(null)");
    if (auto activity = codingObjectCast<TLKActivity>(object))
        return activity->description();
    return object.toString();
}

QString describeFilterError(const std::optional<Error> &error) {
    return error ? error->toString() : QStringLiteral("(null)");
}

} // namespace

Error TLKQueueFilter::userCancelledError() {
    return Error(CocoaErrorDomain, UserCancelledCode);
}

TLKQueueFilter::TLKQueueFilter(std::shared_ptr<ITLKQueue> inputQueue, std::shared_ptr<ITLKQueue> outputQueue,
                               bool active, std::shared_ptr<DispatchQueue> executionQueue,
                               ExecutionBlock executionBlock, CompletionBlock completionBlock)
    : executionQueue_(executionQueue ? std::move(executionQueue) : DispatchQueue::main()), active_(active),
      inputQueue_(std::move(inputQueue)), outputQueue_(std::move(outputQueue)),
      proceedErrorHandler_([](const Error &, bool *stop) { *stop = true; }),
      completionBlock_(std::move(completionBlock)), executionBlock_(std::move(executionBlock)) {
    // The log reads the members because the pointer parameters have been moved from by now.
    // className() is virtual and resolves to this class during construction and destruction, so
    // both log lines carry the base name even for a subclass.
    TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                  VKFormat("Init {active: %d, input queue: %p, output queue: %p}", active_,
                           static_cast<const void *>(inputQueue_.get()),
                           static_cast<const void *>(outputQueue_.get()))));
}

TLKQueueFilter::~TLKQueueFilter() {
    TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__, QStringLiteral("Dealloc")));
    // Clears the delegate only when the queue reports none alive, so another object that has since
    // become the delegate keeps its place.
    if (inputQueue_ && inputQueue_->delegate().get() == nullptr)
        inputQueue_->setDelegate(nullptr);
}

// Needs a shared_ptr that already owns the filter: shared_from_this() throws inside a constructor,
// which is why creation takes two steps.
void TLKQueueFilter::attachToInputQueue() {
    if (inputQueue_)
        inputQueue_->setDelegate(shared_from_this());
}

std::shared_ptr<TLKQueueFilter> TLKQueueFilter::queueFilter(std::shared_ptr<ITLKQueue> inputQueue,
                                                            std::shared_ptr<ITLKQueue> outputQueue, bool active,
                                                            std::shared_ptr<DispatchQueue> executionQueue,
                                                            ExecutionBlock executionBlock,
                                                            CompletionBlock completionBlock) {
    // The constructor is protected, so make_shared cannot reach it and the object is created with
    // new inside a member function.
    return attached(std::shared_ptr<TLKQueueFilter>(
        new TLKQueueFilter(std::move(inputQueue), std::move(outputQueue), active, std::move(executionQueue),
                           std::move(executionBlock), std::move(completionBlock))));
}

// An empty transform passes the input through unchanged. The block finishes before it returns, and
// an exception from the transform travels up to runStep(), which turns it into an
// ExecutionException error.
TLKQueueFilter::ExecutionBlock TLKQueueFilter::transformBlock(Transform transform) {
    return [transform = std::move(transform)](TLKQueueFilter &filter, const QVariant &input, FinishHandler finish) {
        finish(filter, transform ? transform(input) : input, std::nullopt);
    };
}

std::shared_ptr<TLKQueueFilter> TLKQueueFilter::transformQueueFilter(std::shared_ptr<ITLKQueue> inputQueue,
                                                                     std::shared_ptr<ITLKQueue> outputQueue,
                                                                     bool active,
                                                                     std::shared_ptr<DispatchQueue> executionQueue,
                                                                     Transform transform) {
    return queueFilter(std::move(inputQueue), std::move(outputQueue), active, std::move(executionQueue),
                       transformBlock(std::move(transform)));
}

std::shared_ptr<TLKQueueFilter> TLKQueueFilter::consumerQueueFilter(std::shared_ptr<ITLKQueue> inputQueue,
                                                                    bool active,
                                                                    std::shared_ptr<DispatchQueue> executionQueue,
                                                                    Transform transform) {
    // With no output queue the transform's result goes no further than the completion block, if
    // one is set later.
    return queueFilter(std::move(inputQueue), nullptr, active, std::move(executionQueue),
                       transformBlock(std::move(transform)));
}

std::shared_ptr<TLKQueueFilter> TLKQueueFilter::producerQueueFilter(std::shared_ptr<ITLKQueue> outputQueue,
                                                                    bool active,
                                                                    std::shared_ptr<DispatchQueue> executionQueue,
                                                                    Transform transform) {
    // With no input queue the transform receives an invalid variant, and the filter does not
    // repeat by itself: each execution needs its own execute() call.
    return queueFilter(nullptr, std::move(outputQueue), active, std::move(executionQueue),
                       transformBlock(std::move(transform)));
}

std::shared_ptr<TLKQueueFilter> TLKQueueFilter::testQueueFilter(std::shared_ptr<ITLKQueue> inputQueue,
                                                                std::shared_ptr<ITLKQueue> outputQueue, bool active,
                                                                std::shared_ptr<DispatchQueue> executionQueue,
                                                                Predicate predicate) {
    return queueFilter(std::move(inputQueue), std::move(outputQueue), active, std::move(executionQueue),
                       [predicate = std::move(predicate)](TLKQueueFilter &filter, const QVariant &input,
                                                          FinishHandler finish) {
                           // Rejection is a success with an invalid output, so completionStep()
                           // removes the input and enqueues nothing. With a and b waiting and a
                           // predicate that refuses a, both leave the input queue and just b
                           // reaches the output queue. An empty predicate lets everything through.
                           const bool passes = !predicate || predicate(input);
                           finish(filter, passes ? input : QVariant(), std::nullopt);
                       });
}

void TLKQueueFilter::execute() {
    executeAfter(nextDispatchTime());
}

// Despite its name the rate is a pause in seconds, counted from the end of the last execution.
// With a rate of 0.5 and a last end at T, a call at T+0.2 s returns T+0.5 s, and a call at T+0.6 s
// returns nullopt. The first execution has no last end and starts at once.
std::optional<DispatchTimePoint> TLKQueueFilter::nextDispatchTime() const {
    const double rate = dequeueRate();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // rates.
    if (!(rate > 0) || !lastExecutedTime_)
        return std::nullopt;
    const double nanos = rate * 1e9;
    // Casting a double beyond the int64 range is undefined, so pauses from 9.2e18 ns up, just
    // under that limit, are replaced by half the longest duration. Half rather than the whole
    // leaves room to add it to the last time without overflow.
    const auto step = nanos >= 9.2e18 ? DispatchDuration::max() / 2
                                      : std::chrono::duration_cast<DispatchDuration>(
                                            std::chrono::nanoseconds(static_cast<std::int64_t>(nanos)));
    const DispatchTimePoint t = *lastExecutedTime_ + step;
    if (DispatchClock::now() < t)
        return t;
    return std::nullopt;
}

bool TLKQueueFilter::canExecute() const {
    return !isClosed() && !isExecuting() && !suspended_ && (!inputQueue_ || !inputQueue_->isEmpty());
}

bool TLKQueueFilter::hasInputObjectsAvailable() const {
    return inputQueue_ && !inputQueue_->isEmpty();
}

bool TLKQueueFilter::executeAfter(std::optional<DispatchTimePoint> when) {
    TLKLogger::IndentScope indent;
    TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__, QStringLiteral("Execute filter operation")));
    std::optional<Error> error;
    bool haveBlock = false;
    // Two refusals are told apart here: a filter that may not run reports CannotExecute, while one
    // that may run but has no execution block reports an invalid output with no error. Both return
    // false.
    if (canExecute())
        haveBlock = static_cast<bool>(executionBlock_);
    else
        error = Error(ErrorDomain, CannotExecute);
    if (haveBlock) {
        // The object is peeked, not removed, so it is still at the head if the execution fails or
        // is cancelled. completionStep() removes it after a success.
        const QVariant input = inputQueue_ ? inputQueue_->peekObject() : QVariant();
        TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                      VKFormat("Will execute {%@}", describeFilterObject(input))));
        // Remembered before scheduling because runStep() builds the finish handler from it. This
        // is what brings the completion step back to the thread that called executeAfter().
        startingRunLoop_ = RunLoop::current();
        executing_.set(true);
        // The scheduled work holds the filter weakly: if the filter is released before the work
        // starts, the step does nothing and the input stays queued.
        std::weak_ptr<TLKQueueFilter> weakSelf = weak_from_this();
        auto run = [weakSelf, input] {
            if (auto self = weakSelf.lock())
                self->runStep(input);
        };
        if (!when) {
            TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__, QStringLiteral("Schedule now")));
            executionQueue_->async(std::move(run));
        } else {
            const auto delay = *when - DispatchClock::now();
            TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                          VKFormat("Schedule after %lld in %f sec",
                                   static_cast<long long>(when->time_since_epoch().count()),
                                   std::chrono::duration<double>(delay).count())));
            executionQueue_->after(delay, std::move(run));
        }
        // Arrivals during the cycle need no notification: completionStep() checks the queue itself
        // and then goes on or becomes the delegate again.
        if (inputQueue_)
            inputQueue_->setDelegate(nullptr);
        return true;
    }
    TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                  VKFormat("Break execution of the filter operation. {closed: %d, cancelled: %d, executing: %d}",
                           isClosed(), isCancelled(), isExecuting())));
    if (!isClosed() && completionBlock_) {
        // Called through a copy, since the block may replace itself with setCompletionBlock()
        // while it runs. On this path it runs synchronously, before executeAfter() returns.
        const auto block = completionBlock_;
        block(*this, QVariant(), error);
    }
    return false;
}

// Captures the input so that completionStep() can check that the same object is still at the head.
// The flag is shared because std::function copies its target, and all copies of the handler must
// count as one call.
TLKQueueFilter::FinishHandler TLKQueueFilter::makeFinishHandler(const QVariant &input) {
    std::weak_ptr<RunLoop> loop = startingRunLoop_;
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [loop, input, called](TLKQueueFilter &filter, const QVariant &output, const std::optional<Error> &error) {
        if (called->exchange(true))
            return; // the contract is one call; later ones are ignored
        // From here the filter is held strongly, so it outlives the wait for the run loop even if
        // its owner lets go.
        auto strong = filter.shared_from_this();
        if (auto runLoop = loop.lock()) {
            runLoop->perform([strong, input, output, error] { strong->completionStep(input, output, error); });
        }
    };
}

void TLKQueueFilter::runStep(const QVariant &input) {
    FinishHandler finish = makeFinishHandler(input);
    // Covers a cancel that came between scheduling and start: the block is not called at all.
    if (isCancelled()) {
        finish(*this, input, userCancelledError());
        return;
    }
    // An exception becomes an ExecutionException error so that the cycle still ends. If the block
    // had already called finish before throwing, the one-shot flag drops this second result and
    // the first one stands.
    try {
        executionBlock_(*this, input, finish);
    } catch (const std::exception &e) {
        finish(*this, QVariant(),
               Error(ErrorDomain, ExecutionException, {{ExceptionKey, QString::fromUtf8(e.what())}}));
    } catch (...) {
        finish(*this, QVariant(),
               Error(ErrorDomain, ExecutionException, {{ExceptionKey, QStringLiteral("unknown exception")}}));
    }
}

void TLKQueueFilter::completionStep(const QVariant &input, const QVariant &output, std::optional<Error> error) {
    TLKLogger::IndentScope indent;
    // Cancellation turns a success into the user-cancelled error, but an error the block reported
    // itself is kept.
    if (!error && isCancelled())
        error = userCancelledError();
    // Lowered before the completion block and execute() run, because canExecute() refuses while it
    // is set. The end time is taken here as well, so the pause to the next execution starts now.
    executing_.set(false);
    lastExecutedTime_ = DispatchClock::now();
    TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                  VKFormat("Did execute {%@ -> %@, cancelled: %d, error: %@}", describeFilterObject(input),
                           describeFilterObject(output), isCancelled(), describeFilterError(error))));
    // Cleared once the result has been settled, so that a cancel affects just the execution it was
    // meant for.
    cancelled_.store(false);
    if (!error && inputQueue_) {
        // The queue may have changed while the block ran. Dequeuing without this check could
        // remove an object that was not processed.
        if (TLKQueue::isSameObject(inputQueue_->peekObject(), input))
            inputQueue_->dequeueObject();
        else
            TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Warning, __LINE__,
                          VKFormat("Filtered activity is already dequeued {%@}", describeFilterObject(input))));
    }
    // The closed flag is read again because the filter may have been closed during the execution;
    // its block is then not told.
    if (!isClosed() && completionBlock_) {
        const auto block = completionBlock_;
        block(*this, output, error);
    }
    if (canProceedWithNextObjectAfterCompletionWithError(error)) {
        TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                      QStringLiteral("Process next execution of the filter operation")));
        execute();
    } else if (inputQueue_) {
        // Idle again: the next enqueue starts a new cycle. After an error that stops the filter,
        // the failed object is still at the head, so that cycle takes it up again.
        inputQueue_->setDelegate(shared_from_this());
    }
    if (!error && output.isValid() && outputQueue_)
        outputQueue_->enqueueObject(output);
}

// Cooperative: a running block is not interrupted, but completionStep() replaces its success with
// the user-cancelled error and leaves the input queued. An idle filter ignores the call, so the
// flag cannot spoil a later execution.
void TLKQueueFilter::cancel() {
    TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__, QStringLiteral("Cancel")));
    if (isExecuting())
        cancelled_.store(true);
}

void TLKQueueFilter::close() {
    TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                  VKFormat("Close execution of the filter operation. {closed: %d, cancelled: %d, executing: %d}",
                           isClosed(), isCancelled(), isExecuting())));
    // Set before cancel(), which is virtual and may finish the execution in a subclass; the
    // completion step then already finds the filter closed. Nothing resets the flag, so closing is
    // final.
    closed_.store(true);
    cancel();
    if (inputQueue_)
        inputQueue_->setDelegate(nullptr);
}

// An absent handler means go on, and so does one that leaves stop untouched. The handler installed
// by the constructor sets stop, so by default any error halts the automatic run.
bool TLKQueueFilter::shouldProceedAfterError(const Error &error) const {
    if (!proceedErrorHandler_)
        return true;
    bool stop = false;
    proceedErrorHandler_(error, &stop);
    return !stop;
}

bool TLKQueueFilter::canProceedWithNextObjectAfterCompletionWithError(const std::optional<Error> &error) const {
    return !isClosed() && active_ && inputQueue_ && !inputQueue_->isEmpty() &&
           (!error || shouldProceedAfterError(*error));
}

// An invalid value removes the key, and an empty key is ignored. The map is created when the first
// value is stored.
void TLKQueueFilter::setProperty(const QVariant &value, const QString &key) {
    std::lock_guard lock(propertiesMutex_);
    if (key.isEmpty())
        return;
    if (!value.isValid()) {
        if (properties_)
            properties_->remove(key);
        return;
    }
    if (!properties_)
        properties_.emplace();
    TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                  VKFormat("Set property {%@ : %@}", key, value.toString())));
    properties_->insert(key, value);
}

QVariant TLKQueueFilter::propertyForKey(const QString &key) const {
    std::lock_guard lock(propertiesMutex_);
    return properties_ ? properties_->value(key) : QVariant();
}

double TLKQueueFilter::dequeueRate() const {
    const QVariant v = propertyForKey(DequeueRateKey);
    return v.isValid() ? TLKValueForms::doubleValue(v) : 0.0;
}

void TLKQueueFilter::setDequeueRate(double seconds) {
    setProperty(seconds, DequeueRateKey);
}

std::shared_ptr<TLKConfig> TLKQueueFilter::config() const {
    std::lock_guard lock(propertiesMutex_);
    return config_;
}

// Kept in its own field under the same lock as the named properties; null clears it.
void TLKQueueFilter::setConfig(const std::shared_ptr<TLKConfig> &config) {
    std::lock_guard lock(propertiesMutex_);
    if (config)
        TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                      VKFormat("Set property {%@ : %p}", ConfigKey, static_cast<const void *>(config.get()))));
    config_ = config;
}

TLKQueueFilter::Type TLKQueueFilter::type() const {
    if (inputQueue_ && outputQueue_)
        return Type::Transform;
    if (inputQueue_)
        return Type::Consumer;
    if (outputQueue_)
        return Type::Producer;
    return Type::None;
}

Observation TLKQueueFilter::observeExecuting(ExecutingObserver observer) {
    return executing_.observe([observer = std::move(observer)](const PropertyChange<bool> &change) {
        observer(change.oldValue.value_or(false), change.newValue);
    });
}

void TLKQueueFilter::queueDidEnqueueObjects(ITLKQueue &, const QVariantList &) {
    // Checked here although canExecute() tests the same flags, because execute() would report
    // CannotExecute to the completion block for what is just an ordinary arrival.
    if (isClosed() || isExecuting() || suspended_)
        return;
    TLK_LOG(logFilterLine(*this, TLKLogger::Tag::Debug, __LINE__, QStringLiteral("Detected changes in the input queue")));
    execute();
}

QString TLKQueueFilter::description() const {
    return VKFormat("<%@: %p>", className(), static_cast<const void *>(this));
}

} // namespace pravon
