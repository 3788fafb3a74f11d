#include "printqueues/sessions/TVKPrintQueueRemovalCUPSSession.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "printqueues/sessions/TVKCUPSAdministration.h"
#include "printqueues/sessions/TVKCUPSCredentialsExchange.h"
#include "printqueues/sessions/TVKCUPSSharedLock.h"

namespace pravon {

std::shared_ptr<TVKPrintQueueRemovalCUPSSession>
TVKPrintQueueRemovalCUPSSession::make(const QStringList &printQueues,
                                      std::shared_ptr<IPrintServerAdministration> administration) {
    if (!administration)
        administration = TVKCUPSAdministration::localServerAdministration();
    return std::make_shared<TVKPrintQueueRemovalCUPSSession>(printQueues, std::move(administration));
}

TVKPrintQueueRemovalCUPSSession::TVKPrintQueueRemovalCUPSSession(
    QStringList printQueues, std::shared_ptr<IPrintServerAdministration> administration)
    : TVKPrintQueueRemovalSession(std::move(printQueues)), administration_(std::move(administration)) {}

TVKPrintQueueRemovalCUPSSession::~TVKPrintQueueRemovalCUPSSession() {
    cancel();
}

void TVKPrintQueueRemovalCUPSSession::start() {
    if (cancelationToken_ && !cancelationToken_->isCancelled()) {
        TVKLog(6, "[TVKPrintQueueRemovalCUPSSession] - Removal is in progress");
        return;
    }
    auto token = TVKCancellationToken::make();
    cancelationToken_ = token;
    const std::shared_ptr<RunLoop> loop = RunLoop::current();
    std::weak_ptr<TVKPrintQueueRemovalSession> weak = weak_from_this();
    auto exchange = std::make_shared<TVKCUPSCredentialsExchange>(
        QStringLiteral("TVKPrintQueueRemovalCUPSSession"), token, loop, [weak, token] {
            auto self = std::static_pointer_cast<TVKPrintQueueRemovalCUPSSession>(weak.lock());
            if (self && !token->isCancelled())
                self->credentialsDemanded();
        });
    exchange_ = exchange;
    const QStringList queues = printQueues();
    const std::shared_ptr<IPrintServerAdministration> administration = administration_;
    DispatchQueue::global()->async([weak, token, exchange, loop, queues, administration] {
        int result = IPrintServerAdministration::StatusOk;
        {
            std::lock_guard lock(NSLock_TVKCUPSSharedLock::com_qz_tarvik_sharedCUPSLock());
            for (const QString &queue : queues) {
                if (token->isCancelled())
                    return;
                const int status = administration->deleteQueue(queue, exchange->block());
                TVKLog(6, "[TVKPrintQueueRemovalCUPSSession] - Request did complete with status: %d", status);
                if (token->isCancelled())
                    return;
                if (status != IPrintServerAdministration::StatusOk)
                    result = status;
            }
        }
        loop->perform([weak, token, result] {
            auto self = std::static_pointer_cast<TVKPrintQueueRemovalCUPSSession>(weak.lock());
            if (!self || token->isCancelled() || self->cancelationToken_ != token)
                return;
            self->report(result);
        });
    });
}

void TVKPrintQueueRemovalCUPSSession::credentialsDemanded() {
    if (TVKPrintQueueRemovalSessionDelegate *d = delegate())
        d->sessionDidReceiveAuthenticationChallenge(*this);
    else if (exchange_)
        exchange_->answer(std::nullopt);
}

void TVKPrintQueueRemovalCUPSSession::continueWithUsername(const QString &username, const QString &password) {
    if (!exchange_)
        return;
    if (username.isEmpty() || password.isEmpty())
        exchange_->answer(std::nullopt);
    else
        exchange_->answer(std::make_pair(username, password));
}

void TVKPrintQueueRemovalCUPSSession::cancel() {
    if (cancelationToken_)
        cancelationToken_->cancel();
    if (exchange_)
        exchange_->cancel();
    cancelationToken_.reset();
    exchange_.reset();
}

void TVKPrintQueueRemovalCUPSSession::report(int status) {
    cancelationToken_.reset();
    exchange_.reset();
    const std::optional<Error> error =
        status == IPrintServerAdministration::StatusOk ? std::nullopt : std::optional<Error>(Error(ErrorDomain, status));
    if (TVKPrintQueueRemovalSessionDelegate *d = delegate())
        d->sessionDidFinishWithError(*this, error);
}

} // namespace pravon
