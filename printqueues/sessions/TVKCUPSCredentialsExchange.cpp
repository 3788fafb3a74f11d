/*
 * Blocks the worker in ask() until the session's side answers or cancels. ask() marks a demand as
 * pending and posts onDemand_ to the session's loop; answer() stores the reply and wakes the
 * worker, and cancel() wakes it to find the token set. lock_ guards the two flags and the answer.
 */
#include "printqueues/sessions/TVKCUPSCredentialsExchange.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/RunLoop.h"

#include <chrono>

namespace pravon {

TVKCUPSCredentialsExchange::TVKCUPSCredentialsExchange(QString sessionName,
                                                       std::shared_ptr<TVKCancellationToken> token,
                                                       std::shared_ptr<RunLoop> sessionLoop, DemandBlock onDemand)
    : sessionName_(std::move(sessionName)), token_(std::move(token)), sessionLoop_(std::move(sessionLoop)),
      onDemand_(std::move(onDemand)) {}

IPrintServerAdministration::Credentials TVKCUPSCredentialsExchange::ask() {
    {
        std::lock_guard guard(lock_);
        if (token_->isCancelled())
            return std::nullopt;
        waiting_ = true;
        answered_ = false;
        answer_.reset();
    }
    // Posted after waiting_ is set, so an answer given at once is still accepted, and outside
    // lock_, which answer() takes itself.
    sessionLoop_->perform(onDemand_);
    std::unique_lock guard(lock_);
    // The cancellation token is set without this lock: look at it now and then.
    while (!answered_ && !token_->isCancelled())
        changed_.wait_for(guard, std::chrono::milliseconds(200));
    waiting_ = false;
    IPrintServerAdministration::Credentials result = answered_ ? answer_ : std::nullopt;
    answer_.reset();
    if (result)
        TVKLog(LogLevel::Info, "[%@] - Authenticated. Continue", sessionName_);
    else
        TVKLog(LogLevel::Info, "[%@] - Authentication canceled", sessionName_);
    return result;
}

IPrintServerAdministration::CredentialsBlock TVKCUPSCredentialsExchange::block() {
    // Captures a bare pointer: whoever calls the block must keep the exchange alive meanwhile.
    return [this] { return ask(); };
}

void TVKCUPSCredentialsExchange::answer(IPrintServerAdministration::Credentials credentials) {
    std::lock_guard guard(lock_);
    // The first answer wins; a late or second one changes nothing.
    if (!waiting_ || answered_)
        return;
    answer_ = std::move(credentials);
    answered_ = true;
    changed_.notify_all();
}

bool TVKCUPSCredentialsExchange::isWaiting() const {
    std::lock_guard guard(lock_);
    return waiting_ && !answered_;
}

void TVKCUPSCredentialsExchange::cancel() {
    token_->cancel();
    // With the token set before lock_ is taken, ask() either sees it on its check or is already
    // waiting and gets this wake-up.
    std::lock_guard guard(lock_);
    changed_.notify_all();
}

} // namespace pravon
