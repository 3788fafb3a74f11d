/*
 * Sends the activities of the input queue one at a time as measurement requests, on the main
 * queue. The execution block calls sendActivity(), which prepares a request and starts a
 * connection; the connection's callbacks lead to handleConnectionFinish(), which turns the outcome
 * into an optional error. That error passes through the proceed handler, which decides whether the
 * base class sees a failure and keeps the activity queued or sees a success and moves on. The
 * fields describing the send under way are set together in sendActivity() and cleared together by
 * removeConnection().
 */
#include "analytics/kit/TLKSendMeasurementActivityFilter.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKMeasurementRequestFilter.h"
#include "analytics/kit/TLKURLConnection.h"
#include "analytics/kit/TLKValueForms.h"
#include "devicekit/runloop/VKFormat.h"

namespace pravon {

namespace {

void logSendFilterLine(TLKLogger::Tag tag, const void *receiver, int line, const QString &message) {
    TLKLogger::log(tag, QStringLiteral("TLKSendMeasurementActivityFilter"), receiver, line, message);
}

QString describeSentActivity(const std::shared_ptr<TLKActivity> &activity) {
    return activity ? activity->description() : QStringLiteral("(null)");
}

} // namespace

TLKSendMeasurementActivityFilter::TLKSendMeasurementActivityFilter(std::shared_ptr<ITLKQueue> inputQueue,
                                                                   std::shared_ptr<ITLKQueue> outputQueue,
                                                                   CompletionBlock completion)
    : TLKQueueFilter(
          std::move(inputQueue), std::move(outputQueue), true, DispatchQueue::main(),
          [](TLKQueueFilter &filter, const QVariant &input, FinishHandler finish) {
              // The cast holds because this block is handed to no filter but the one being
              // constructed here.
              auto &self = static_cast<TLKSendMeasurementActivityFilter &>(filter);
              self.sendActivity(codingObjectCast<TLKActivity>(input),
                                [finish](TLKQueueFilter &f, const std::shared_ptr<TLKActivity> &activity,
                                         const std::optional<Error> &error) {
                                    // An error the handler does not stop at is erased, so
                                    // completionStep() treats the execution as a success: it
                                    // dequeues the input and enqueues the activity, if there is
                                    // one. An error it stops at is passed on, and the input stays
                                    // at the head for another try.
                                    std::optional<Error> remaining = error;
                                    if (error) {
                                        bool stop = false;
                                        if (const auto handler = f.proceedErrorHandler())
                                            handler(*error, &stop);
                                        if (!stop)
                                            remaining.reset();
                                    }
                                    finish(f, activity ? codingVariant(activity) : QVariant(), remaining);
                                });
          },
          {}) {
    if (completion)
        setCompletionBlock(std::move(completion));
    TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Init")));
}

std::shared_ptr<TLKSendMeasurementActivityFilter>
TLKSendMeasurementActivityFilter::create(std::shared_ptr<ITLKQueue> inputQueue, std::shared_ptr<ITLKQueue> outputQueue,
                                         CompletionBlock completion) {
    // The handler is installed after the filter is owned by a shared_ptr, because weak_from_this()
    // is empty before that and the handler could not reach the configuration.
    auto filter = attached(std::make_shared<TLKSendMeasurementActivityFilter>(
        std::move(inputQueue), std::move(outputQueue), std::move(completion)));
    // The handler refers to the filter weakly, so the two do not keep each other alive.
    filter->setProceedErrorHandler(filter->connectionErrorHandler());
    return filter;
}

TLKSendMeasurementActivityFilter::~TLKSendMeasurementActivityFilter() {
    TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Dealloc")));
    // Cancels a send still under way without calling its completion.
    removeConnection();
}

// Sorts errors into those that hold the queue and those that let it move on. Opting out holds it
// whatever the configuration says; a failed send holds it unless the configuration ignores process
// errors or the server answered with 400 or above. Other errors let it go on. The configuration is
// read at each error, so a later setConfig() takes effect.
TLKQueueFilter::ProceedErrorHandler TLKSendMeasurementActivityFilter::connectionErrorHandler() {
    std::weak_ptr<TLKQueueFilter> weakSelf = weak_from_this();
    return [weakSelf](const Error &error, bool *stop) {
        bool proceed = true;
        auto self = weakSelf.lock();
        const auto config = self ? self->config() : nullptr;
        const bool ignores =
            config && TLKValueForms::boolValue(config->valueForProperty(IgnoresProcessErrorsKey));
        if (error.domain == ErrorDomain && error.code == OptedOutError)
            proceed = false;
        else if (!ignores && error.domain == ErrorDomain && error.code == SendFailedError) {
            // A failure without a response yields 0 through the empty map. So a lost connection
            // gives 0, which is below 400, and the activity stays queued; a 404 lets the queue
            // move on, since the server did receive the request.
            const int status = error.userInfo.value(HTTPResponseKey).toMap().value(QStringLiteral("statusCode")).toInt();
            if (status < 400)
                proceed = false;
        }
        *stop = !proceed;
    };
}

// Clears the state before calling out, so the completion finds the filter ready for another send.
// The arguments are references: they must not name fields that removeConnection() resets, so
// callers pass locals.
void TLKSendMeasurementActivityFilter::finishAtOnce(const SendCompletion &completion,
                                                    const std::shared_ptr<TLKActivity> &activity,
                                                    const std::optional<Error> &error) {
    removeConnection();
    if (completion)
        completion(*this, activity, error);
}

void TLKSendMeasurementActivityFilter::sendActivity(const std::shared_ptr<TLKActivity> &activity,
                                                    SendCompletion completion) {
    TLKLogger::IndentScope indent;
    // No error is given here: the cancelled flag is still set, and completionStep() turns it into
    // the user-cancelled error.
    if (isCancelled()) {
        finishAtOnce(completion, nullptr, std::nullopt);
        return;
    }
    // A connection that is still set means a send has not finished; one filter carries one send at
    // a time.
    if (connection_) {
        if (!activity || !originalActivity_ || !activity->isEqual(*originalActivity_))
            TLK_LOG(logSendFilterLine(TLKLogger::Tag::Error, this, __LINE__, QStringLiteral("Unexpected activity")));
        TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Already sending the activity. Collision.")));
        finishAtOnce(completion, nullptr, Error(ErrorDomain, CollisionError));
        return;
    }
    // Finished without an error, so the base class removes the queued object instead of meeting it
    // again at the head.
    if (!activity) {
        TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("No activity to send.")));
        finishAtOnce(completion, nullptr, std::nullopt);
        return;
    }
    // Asked for each activity, so a change of the setting applies from the next send. The handler
    // from connectionErrorHandler() stops at this error, so the activity stays in the input queue.
    if (optOutCheck_ && optOutCheck_()) {
        TLK_LOG(logSendFilterLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Ignore send activity. Opt out.")));
        finishAtOnce(completion, nullptr, Error(ErrorDomain, OptedOutError));
        return;
    }
    TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, this, __LINE__,
                      VKFormat("Create measurement URL request for activity %@", activity->description())));
    const auto filterConfig = config();
    // Without a configuration a default one is used, so the request can still be prepared.
    const auto usedConfig = filterConfig ? filterConfig : std::make_shared<TLKConfig>();
    const auto prepared = TLKMeasurementRequestFilter::URLRequestForActivity(activity, *usedConfig);
    std::shared_ptr<TLKURLConnection> connection;
    if (prepared.request) {
        const auto props = prepared.actualActivity ? prepared.actualActivity->properties() : std::nullopt;
        if (TLKURLConnection::canHandleRequest(*prepared.request)) {
            TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, this, __LINE__,
                              VKFormat("Send URL request %@ for activity %@ with properties %@",
                                       prepared.request->description(), describeSentActivity(prepared.actualActivity),
                                       props ? QVariant(*props).toString() : QStringLiteral("(null)"))));
            // The filter holds the connection and the connection is given the callbacks, so a
            // strong pointer in them would keep both alive. The cast is needed because
            // shared_from_this() returns the base type.
            std::weak_ptr<TLKSendMeasurementActivityFilter> weakSelf =
                std::static_pointer_cast<TLKSendMeasurementActivityFilter>(shared_from_this());
            TLKURLConnection::Callbacks callbacks;
            callbacks.didReceiveResponse = [weakSelf](int statusCode) {
                if (auto self = weakSelf.lock()) {
                    TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, self.get(), __LINE__,
                                      VKFormat("Did receive response {%d}", statusCode)));
                    // Just noted here; the status is judged in handleConnectionFinish() once
                    // loading ends.
                    self->responseStatus_ = statusCode;
                }
            };
            callbacks.didFinishLoading = [weakSelf] {
                if (auto self = weakSelf.lock()) {
                    TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, self.get(), __LINE__,
                                      VKFormat("Did dispatch activity {activity: %@}",
                                               describeSentActivity(self->currentActivity_))));
                    self->handleConnectionFinish(true, std::nullopt);
                }
            };
            callbacks.didFail = [weakSelf](const Error &error) {
                if (auto self = weakSelf.lock()) {
                    TLK_LOG(logSendFilterLine(TLKLogger::Tag::Error, self.get(), __LINE__,
                                      VKFormat("Failed to send activity to server. {activity: %@, error: %@}",
                                               describeSentActivity(self->currentActivity_), error.toString())));
                    self->handleConnectionFinish(true, error);
                }
            };
            connection = std::make_shared<TLKURLConnection>(*prepared.request, std::move(callbacks));
        } else {
            // The connection stays null, so the code below ends the send with an error.
            TLK_LOG(logSendFilterLine(TLKLogger::Tag::Error, this, __LINE__,
                              VKFormat("Can not handle URL request %@ for activity %@ with properties %@.",
                                       prepared.request->description(), describeSentActivity(prepared.actualActivity),
                                       props ? QVariant(*props).toString() : QStringLiteral("(null)"))));
        }
    }
    // Set before the connection starts, because handleConnectionFinish() reads these fields. The
    // prepared activity is the one reported on completion, while the original is kept for cancel()
    // and for the comparison on a collision.
    sendActivityCompletion_ = completion;
    currentActivity_ = prepared.actualActivity;
    originalActivity_ = activity;
    if (connection) {
        connection_ = connection;
        responseStatus_.reset();
        // A dry run goes through the same ending as a real send. With no status and no error
        // recorded it counts as a success, so the activity leaves the queue although nothing was
        // sent.
        if (!usedConfig->dryRun()) {
            connection->start();
        } else {
            TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, this, __LINE__,
                              VKFormat("Simulate success response, since dry run enabled. {%@}",
                                       prepared.request->description())));
            handleConnectionFinish(false, std::nullopt);
        }
        return;
    }
    // The preparation's own error comes first; NoRequestError stands in when it gave none, as with
    // a request the connection cannot handle.
    const Error error = prepared.error ? *prepared.error : Error(ErrorDomain, NoRequestError);
    const auto preparedActivity = prepared.actualActivity;
    finishAtOnce(completion, preparedActivity, error);
}

void TLKSendMeasurementActivityFilter::handleConnectionFinish(bool, const std::optional<Error> &error) {
    // Copied first because removeConnection() clears both fields before the completion is called.
    const auto activity = currentActivity_;
    const auto completion = sendActivityCompletion_;
    std::optional<Error> result;
    // A finished load is a failure only from status 400 up: 200 gives no error, while 503 gives
    // SendFailedError carrying the status and URL that the proceed handler looks into. A transport
    // error is wrapped as SendFailedError without a status, even if a response had arrived before
    // it.
    if (!error && responseStatus_ && *responseStatus_ >= 400) {
        const QVariantMap response{{QStringLiteral("statusCode"), *responseStatus_},
                                   {QStringLiteral("url"), connection_ ? connection_->request().url : QUrl()}};
        result = Error(ErrorDomain, SendFailedError, {{HTTPResponseKey, response}});
    } else if (error) {
        Error failed(ErrorDomain, SendFailedError);
        failed.setUnderlyingError(*error);
        result = failed;
    }
    removeConnection();
    if (completion)
        completion(*this, activity, result);
}

// The base call comes first to raise the cancelled flag. The proceed handler lets the
// user-cancelled error pass and it is erased on the way to finish, but completionStep() then finds
// the flag and puts it back, so the activity stays queued. With no send under way there is no
// completion to call.
void TLKSendMeasurementActivityFilter::cancel() {
    TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, this, __LINE__,
                      VKFormat("Cancel execution of the filter operation. {closed: %d, cancelled: %d, executing: %d}",
                               isClosed(), isCancelled(), isExecuting())));
    TLKQueueFilter::cancel();
    const auto completion = sendActivityCompletion_;
    const auto given = originalActivity_;
    removeConnection();
    if (completion)
        completion(*this, given, userCancelledError());
}

// Returns the filter to the state of having no send, and may be called when there is none. The
// completion is dropped, not called, so a caller that still needs it must copy it first. The
// destructor runs this too, so it must not use shared_from_this().
void TLKSendMeasurementActivityFilter::removeConnection() {
    if (connection_) {
        TLK_LOG(logSendFilterLine(TLKLogger::Tag::Debug, this, __LINE__,
                          VKFormat("Cancel connection %@", connection_->description())));
        connection_->cancel();
    }
    connection_.reset();
    currentActivity_.reset();
    originalActivity_.reset();
    sendActivityCompletion_ = nullptr;
    responseStatus_.reset();
}

} // namespace pravon
