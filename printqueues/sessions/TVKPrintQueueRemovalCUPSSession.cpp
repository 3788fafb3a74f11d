#include "printqueues/sessions/TVKPrintQueueRemovalCUPSSession.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "printqueues/sessions/TVKCUPSAdministration.h"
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
    : TVKPrintQueueRemovalSession(std::move(printQueues)), administration_(std::move(administration)),
      run_(QStringLiteral("TVKPrintQueueRemovalCUPSSession")) {}

TVKPrintQueueRemovalCUPSSession::~TVKPrintQueueRemovalCUPSSession() {
    cancel();
}

void TVKPrintQueueRemovalCUPSSession::start() {
    if (run_.inProgress()) {
        TVKLog(6, "[TVKPrintQueueRemovalCUPSSession] - Removal is in progress");
        return;
    }
    std::weak_ptr<TVKPrintQueueRemovalSession> weak = weak_from_this();
    run_.begin([weak] {
        if (auto self = std::static_pointer_cast<TVKPrintQueueRemovalCUPSSession>(weak.lock()))
            self->credentialsDemanded();
    });
    const std::shared_ptr<TVKCancellationToken> token = run_.token();
    const std::shared_ptr<TVKCUPSCredentialsExchange> exchange = run_.exchange();
    const std::shared_ptr<RunLoop> loop = run_.loop();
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
            if (self && self->run_.isCurrent(token))
                self->report(result);
        });
    });
}

void TVKPrintQueueRemovalCUPSSession::credentialsDemanded() {
    if (TVKPrintQueueRemovalSessionDelegate *d = delegate())
        d->sessionDidReceiveAuthenticationChallenge(*this);
    else
        run_.decline();
}

void TVKPrintQueueRemovalCUPSSession::continueWithUsername(const QString &username, const QString &password) {
    run_.continueWithUsername(username, password);
}

void TVKPrintQueueRemovalCUPSSession::cancel() {
    run_.cancel();
}

void TVKPrintQueueRemovalCUPSSession::report(int status) {
    const std::optional<Error> error = run_.finish(status, ErrorDomain);
    if (TVKPrintQueueRemovalSessionDelegate *d = delegate())
        d->sessionDidFinishWithError(*this, error);
}

} // namespace pravon
