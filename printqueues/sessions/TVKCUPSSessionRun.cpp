/*
 * Pairs a fresh token with a fresh exchange for each run and drops both when the run is cancelled
 * or finished. Later answers then find no exchange and do nothing. A worker still busy with an old
 * run holds a token that no longer matches token_, so isCurrent() refuses its result.
 */
#include "printqueues/sessions/TVKCUPSSessionRun.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/print/IPrintServerAdministration.h"

namespace pravon {

TVKCUPSSessionRun::TVKCUPSSessionRun(QString sessionName) : sessionName_(std::move(sessionName)) {}

void TVKCUPSSessionRun::begin(std::function<void()> onDemand) {
    auto token = TVKCancellationToken::make();
    token_ = token;
    loop_ = RunLoop::current();
    exchange_ = std::make_shared<TVKCUPSCredentialsExchange>(sessionName_, token, loop_,
                                                             [token, onDemand = std::move(onDemand)] {
                                                                 // The demand was posted to the loop earlier, and the
                                                                 // run may have been cancelled before it gets here.
                                                                 if (!token->isCancelled())
                                                                     onDemand();
                                                             });
}

void TVKCUPSSessionRun::continueWithUsername(const QString &username, const QString &password) {
    if (!exchange_)
        return;
    if (username.isEmpty() || password.isEmpty())
        exchange_->answer(std::nullopt);
    else
        exchange_->answer(std::make_pair(username, password));
}

void TVKCUPSSessionRun::decline() {
    if (exchange_)
        exchange_->answer(std::nullopt);
}

void TVKCUPSSessionRun::cancel() {
    if (token_)
        token_->cancel();
    if (exchange_)
        exchange_->cancel();
    token_.reset();
    exchange_.reset();
}

std::optional<Error> TVKCUPSSessionRun::finish(int status, const QString &errorDomain) {
    // Cleared before the caller reports, so a delegate may start the next run from its callback.
    token_.reset();
    exchange_.reset();
    if (status == IPrintServerAdministration::StatusOk)
        return std::nullopt;
    return Error(errorDomain, status);
}

} // namespace pravon
