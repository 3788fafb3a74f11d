/*
 * Carries one request from the resolving context to a stored result or error.
 * performOperationTask() takes the base URL and provider, asks the descriptor for the path, waits
 * for the provider and hands the URL to the subclass's processConnectionWithURL(). A subclass can
 * run its connections through performRequest(), which loops over open, load, authenticate and
 * retry until an answer is final. operationResultForConsumer() then judges that answer; monitored
 * requests use the same judgement inside the loop to decide whether to ask again.
 */
#include "devicekit/vesk/VKVeskAccessOperation.h"

#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/runloop/VKLog.h"
#include "devicekit/vesk/IVKVeskOperationClassResult.h"
#include "devicekit/vesk/IVKVeskResultHeaderReceiver.h"
#include "devicekit/vesk/VKVeskError.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/ErrorCodeNames.h"

namespace pravon {

VKVeskAccessOperation::VKVeskAccessOperation(
    IVKVeskOperationDescriptorRef descriptor,
    std::shared_ptr<VKURLAuthenticationManager> authenticationManager,
    VKVeskResolvingContextRef resolvingContext)
    : descriptor_(std::move(descriptor)), authManager_(std::move(authenticationManager)),
      resolvingInfo_(std::move(resolvingContext)) {}

VKVeskAccessOperation::VKVeskAccessOperation(
    IVKVeskOperationDescriptorRef descriptor,
    std::shared_ptr<VKURLAuthenticationManager> authenticationManager,
    VKVeskResolvingContextRef resolvingContext, std::shared_ptr<Operation> parentOperation)
    : VKRunLoopOperation(std::move(parentOperation)), descriptor_(std::move(descriptor)),
      authManager_(std::move(authenticationManager)), resolvingInfo_(std::move(resolvingContext)) {}

void VKVeskAccessOperation::setupVeskCompletionBlock(CompletionHook hook) {
    if (!hook) {
        setCompletionBlock(nullptr);
        return;
    }
    // The block holds the operation weakly, so the operation does not keep itself alive through
    // its own completion block. It must already be owned by a shared_ptr here, and somebody must
    // still own it when the main queue gets to the hook, or the hook is not called.
    std::weak_ptr<Operation> weak = weak_from_this();
    setCompletionBlock([weak, hook = std::move(hook)] {
        DispatchQueue::main()->async([weak, hook] {
            auto operation = std::static_pointer_cast<VKVeskAccessOperation>(weak.lock());
            // Checked on the main queue and not when the operation finishes, so a cancel made in
            // between still suppresses the hook.
            if (operation && !operation->isCancelled())
                hook(operation);
        });
    });
}

VKObjectPtr VKVeskAccessOperation::result() const {
    std::lock_guard lock(outcomeMutex_);
    return result_;
}

std::optional<Error> VKVeskAccessOperation::error() const {
    std::lock_guard lock(outcomeMutex_);
    return error_;
}

void VKVeskAccessOperation::setResult(const VKObjectPtr &result) {
    std::lock_guard lock(outcomeMutex_);
    result_ = result;
}

void VKVeskAccessOperation::setError(const std::optional<Error> &error) {
    std::lock_guard lock(outcomeMutex_);
    error_ = error;
}

Error VKVeskAccessOperation::errorWithCode(int code, const std::optional<Error> &underlying) const {
    return VKVeskError::make(code, descriptor_->operationName(), underlying);
}

QUrl VKVeskAccessOperation::combineURL(const QUrl &baseURL, const QString &path) {
    if (path.isEmpty())
        return baseURL;
    QString relative = path.trimmed();
    // With the slash left on, the path would replace the whole base path. Without it, base path
    // "/a/b/" and "/c.xml" give "/a/b/c.xml"; a base of "/a/b" gives "/a/c.xml", because resolving
    // drops the last segment after the slash.
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return baseURL.resolved(QUrl(relative, QUrl::TolerantMode));
}

void VKVeskAccessOperation::performOperationTask() {
    baseURL_ = resolvingInfo_ ? resolvingInfo_->baseVeskURL() : QUrl();
    streamProvider_ = resolvingInfo_ ? resolvingInfo_->streamProvider() : nullptr;
    // An error recorded in the context explains the missing base URL better than a general one, so
    // it is passed on when there is one.
    if (baseURL_.isEmpty() || !streamProvider_) {
        auto contextError = resolvingInfo_ ? resolvingInfo_->error() : std::nullopt;
        setError(contextError ? *contextError : VKVeskError::make(VKVeskError::DeviceInaccessible));
        return;
    }

    auto path = descriptor_->URLPathForOperation(*this);
    if (!path) {
        setError(path.error());
        return;
    }
    // An empty path means there is nothing to send. Judging a null consumer then succeeds without
    // a result if the descriptor has no result class, and fails with TransportFailure if it has
    // one.
    if (path.value().isEmpty()) {
        auto judged = operationResultForConsumer(nullptr);
        setResult(judged.result);
        setError(judged.error);
        return;
    }

    const QUrl url = combineURL(baseURL_, path.value());
    VKLog(LogLevel::Debug, "[%@] - requesting %@", className(), url.toString());

    Exchange exchange;
    std::optional<Error> providerError;
    // The provider is resolved only for a usable URL. An unusable one is reported as
    // DeviceInaccessible with no underlying error.
    const bool urlMade = url.isValid() && !url.isEmpty();
    if (urlMade)
        providerError = resolveStreamProvider();
    if (!urlMade || providerError) {
        const bool noVesk =
            providerError && providerError->code == 6 && providerError->domain == VKHTTPStreamError::domain();
        setError(VKVeskError::make(noVesk ? VKVeskError::VeskNotSupported : VKVeskError::DeviceInaccessible,
                                   QString(), providerError));
        return;
    }
    exchange = processConnectionWithURL(url);
    // An exchange error means that no answer was obtained, so there is nothing to judge. An
    // exchange with neither error nor consumer goes on and is judged as a null consumer.
    if (exchange.error) {
        setError(exchange.error);
        return;
    }
    auto judged = operationResultForConsumer(exchange.consumer.get());
    setResult(judged.result);
    setError(judged.error);
}

// Waits on the run loop for the provider, at most kProviderResolvingTimeout, and returns nothing
// on success. A provider that completes unresolved without giving a reason yields OtherFailure, so
// the caller never takes it for a success.
std::optional<Error> VKVeskAccessOperation::resolveStreamProvider() {
    streamProvider_->startResolving();
    runUntil([this] { return streamProvider_->isResolvingCompleted(); }, kProviderResolvingTimeout);
    std::optional<Error> error;
    if (streamProvider_->isResolvingCompleted()) {
        if (!streamProvider_->isResolved()) {
            error = streamProvider_->resolvingError();
            if (!error)
                error = Error(VKHTTPStreamError::domain(), VKHTTPStreamError::OtherFailure);
        }
    } else {
        error = Error(VKVeskError::URLErrorDomain(), VKVeskError::URLErrorTimedOut);
    }
    // Reached on success, failure and timeout alike, so each startResolving() is paired with a
    // cancelResolving().
    streamProvider_->cancelResolving();
    return error;
}

// The base sends nothing: a subclass that does not override this gets its null consumer judged.
VKVeskAccessOperation::Exchange VKVeskAccessOperation::processConnectionWithURL(const QUrl &) {
    return {};
}

VKVeskAccessOperation::Exchange VKVeskAccessOperation::processConnection(VKURLConnection &connection) {
    // The predicate lets a cancelled operation leave the wait for the connection to open.
    Status opened = connection.open(descriptor_->connectionTimeout(), [this] { return isCancelled(); });
    if (!opened) {
        const Error &failure = opened.error();
        const bool busy =
            failure.domain == VKHTTPStreamError::domain() && failure.code == VKHTTPStreamError::InterfaceBusy;
        return {nullptr,
                errorWithCode(busy ? VKVeskError::DeviceInterfaceBusy : VKVeskError::DeviceInaccessible,
                              failure)};
    }
    // Waits for the load to complete; the second predicate tells the wait whether the connection
    // may be interrupted at that moment.
    runUntilMayInterruptIf([&] { return connection.isLoadingCompleted(); },
                           [&] { return connection.canBeInterrupted(); });
    connection.close();
    // The consumer is shared, so the answer outlives the connection, which performRequest()
    // destroys at the end of each turn. A load that failed also returns here without an error: its
    // failure sits in the consumer's loadingError().
    return {connection.consumer(), std::nullopt};
}

VKVeskAccessOperation::Exchange VKVeskAccessOperation::performRequest(const QUrl &url,
                                                                      const ConnectionMaker &makeConnection) {
    if (isCancelled())
        return {};
    // These counters and the authentication flag span all turns of the loop, while each turn makes
    // a new connection.
    quint64 retryCounter = 0;
    int acceptedAnswers = 0;
    bool authenticationTurnTaken = false;
    std::optional<int> lastStatus;
    Exchange exchange;
    while (true) {
        std::unique_ptr<VKURLConnection> connection = makeConnection();
        if (!connection) {
            VKLog(LogLevel::Warning, "[VKVeskAccessOperation] - Connection creation failed for URL: %@.",
                  url.toString());
            exchange = {};
            break;
        }
        // Set by the previous answer, or left empty on the first turn: a request goes out without
        // credentials until the device has asked for them.
        if (authRequest_)
            applyAuthentication(*connection);
        exchange = processConnection(*connection);
        if (!exchange.consumer)
            break;
        if (isCancelled())
            break;
        // Overwritten after each answer, so an answer that asks for no authentication also stops
        // credentials from being applied to the next connection.
        authRequest_ = exchange.consumer->authenticationRequest();
        if (!authRequest_) {
            lastStatus = exchange.consumer->responseStatusCode();
            if (!isRetryRequired(*exchange.consumer, retryCounter, acceptedAnswers)) {
                VKLog(LogLevel::Debug,
                      "[VKVeskAccessOperation] - Request with URL: %@ did finish with code %ld.",
                      url.toString(), static_cast<long>(lastStatus.value_or(0)));
                break;
            }
            // Only a retry pauses. After credentials have been obtained, the request is repeated
            // at once.
            runUntilTimeout(descriptor_->timeoutBetweenRetries());
        } else if (!performAuthentication(authenticationTurnTaken)) {
            break;
        }
        if (isCancelled())
            break;
    }
    // The loop is left only by break, so a turn once taken is given back here on every way out,
    // including cancellation. The status is recorded only for answers that did not ask for
    // authentication, so a refused login does not count as a 200.
    if (authenticationTurnTaken && authManager_)
        authManager_->endAuthentication(lastStatus == 200);
    return exchange;
}

bool VKVeskAccessOperation::isRetryRequired(const VKURLConnectionConsumer &consumer, quint64 &retryCounter,
                                            int &acceptedAnswers) {
    // Tested first, so 202 answers use up their own bound and not the descriptor's retries, also
    // for monitored requests. With the limit of 15, the first 14 lead to another request and the
    // 15th is final; it is then judged as UnexpectedStatus.
    if (consumer.responseStatusCode() == 202 && !consumer.loadingError()) {
        // The device accepted the request but has no answer yet: ask again, within bounds.
        if (++acceptedAnswers < kMaxAcceptedAnswers)
            return true;
        VKLog(LogLevel::Error,
              "[VKVeskAccessOperation] - %@ still not ready after %d accepted answers, giving up",
              descriptor_->operationName(), acceptedAnswers);
        return false;
    }
    if (descriptor_->respondsToMonitoring()) {
        // With a maximum of 3, three answers are offered to the descriptor, which may ask for more
        // each time. A fourth is not offered: it sets the reached-limit flag and becomes the final
        // answer.
        if (retryCounter < descriptor_->maxRetriesCount()) {
            ++retryCounter;
            auto judged = operationResultForConsumer(&consumer);
            return descriptor_->continueMonitoringForResult(judged.result, judged.error);
        }
        descriptor_->setReachRetryTimeout(true);
        return false;
    }
    if (const auto &loadingError = consumer.loadingError()) {
        // Counted before the comparison, so here the maximum is the number of failed attempts in
        // all: with 3, the third failure is final, and with 0 or 1 there is no retry. An error
        // marked non-recoverable ends the loop at once.
        ++retryCounter;
        const bool nonRecoverable =
            loadingError->userInfo.value(VKHTTPStreamError::nonRecoverableErrorInfoKey()).toBool();
        return retryCounter < descriptor_->maxRetriesCount() && !nonRecoverable;
    }
    return false;
}

// Gets credentials for the pending request; false leaves the answer that asked for them as the
// final one. The turn is taken once and kept over further cycles. The flag is set before the
// challenge is sought, so performRequest() ends the turn even if a later step here fails.
bool VKVeskAccessOperation::performAuthentication(bool &authenticationTurnTaken) {
    if (!authManager_ || !authRequest_)
        return false;
    if (!authenticationTurnTaken) {
        if (!authManager_->beginAuthenticationUntil([this] { return isCancelled(); }))
            return false;
        authenticationTurnTaken = true;
    }
    auto challenge = authManager_->challengeForProtectionSpace(
        authRequest_->protectionSpace(), descriptor_->operationName(), [this] { return isCancelled(); });
    if (!challenge)
        return false;
    if (!challenge->waitForCompletionUntil([this] { return isCancelled(); }))
        return false;
    userName_ = challenge->userName();
    password_ = challenge->password();
    return true;
}

void VKVeskAccessOperation::applyAuthentication(VKURLConnection &connection) {
    connection.applyAuthenticationForRequest(*authRequest_, userName_, password_);
}

VKVeskAccessOperation::Judgement
VKVeskAccessOperation::operationResultForConsumer(const VKURLConnectionConsumer *consumer) {
    // The class is checked before the answer, so a descriptor with an unsuitable result class
    // fails whatever the device sent. This method changes no state of the operation, which matters
    // because a monitored answer can be judged in the loop and again at the end.
    const VKClass *resultClass = descriptor_->resultClass();
    if (resultClass && !IVKVeskOperationClassResult::isAdoptedBy(resultClass)) {
        VKLog(LogLevel::Error, "[%@] - completed with incorrect result class", className());
        return {nullptr, VKVeskError::make(VKVeskError::TransportFailure)};
    }
    if (!consumer) {
        VKLog(resultClass ? LogLevel::Error : LogLevel::Debug, "[%@] - completed with nil consumer",
              className());
        if (resultClass)
            return {nullptr, VKVeskError::make(VKVeskError::TransportFailure)};
        return {};
    }
    if (const auto &loadingError = consumer->loadingError()) {
        VKLog(LogLevel::Error, "[VKVeskAccessOperation] - request completed with error: %@:%@",
              loadingError->domain, errorCodeText(*loadingError));
        return {nullptr, errorWithCode(VKVeskError::TransportFailure, *loadingError)};
    }
    // An answer without a status code is taken as 200 and judged by its body.
    const int status = consumer->responseStatusCode().value_or(200);
    if (status != 200) {
        VKLog(LogLevel::Error, "[VKVeskAccessOperation] - Request completed with resopnse code: %@", status);
        const int code = status == 401   ? VKVeskError::AuthenticationRefused
                         : status == 404 ? VKVeskError::BadRequest
                                         : VKVeskError::UnexpectedStatus;
        return {nullptr, VKVeskError::withStatus(code, descriptor_->operationName(), status)};
    }
    // Placed after the error and status checks, so a request that wants no result object still
    // reports a failed load or a status other than 200.
    if (!resultClass) {
        VKLog(LogLevel::Info,
              "[VKVeskAccessOperation] - Request completion status: %ld, response is not needed",
              static_cast<long>(status));
        return {};
    }
    QByteArray body;
    // A consumer of another kind, or one without data, gives an empty body, and the result class
    // decides what to make of it.
    if (auto accumulating = dynamic_cast<const VKURLDataAccumulationConsumer *>(consumer))
        body = accumulating->responseData().value_or(QByteArray());
    auto made = IVKVeskOperationClassResult::documentWithData(*resultClass, body);
    if (!made) {
        VKLog(LogLevel::Error, "[VKVeskAccessOperation] - Request completed, error parsing result: %@",
              made.error().code);
        return {nullptr, errorWithCode(VKVeskError::UnreadableResult, made.error())};
    }
    // A result class may make no object and report no error (a postcard of a missing body): no
    // result all the same.
    if (!made.value()) {
        VKLog(LogLevel::Error,
              "[VKVeskAccessOperation] - Request completed, error parsing result: <unknown error>");
        return {nullptr, errorWithCode(VKVeskError::UnreadableResult)};
    }
    // Only results that adopt the receiver interface get the header; a missing one is passed as an
    // empty set of fields.
    if (auto receiver = std::dynamic_pointer_cast<IVKVeskResultHeaderReceiver>(made.value()))
        receiver->setHeader(consumer->responseHeader().value_or(VKHTTPHeaderFields()));
    VKLog(LogLevel::Info, "[VKVeskAccessOperation] - Request completed, result: %@",
          made.value()->vkClass().name());
    return {made.value(), std::nullopt};
}

} // namespace pravon
