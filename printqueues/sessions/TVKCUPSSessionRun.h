// The session side of one administrator's run through the print-server library, shared by the
// queue creation and the queue removal sessions: the run's cancellation token and credentials
// exchange, the answer to a credentials demand, cancellation, and the end of the run with its
// report's error. The session does its own work on a worker and talks to its own delegate.
//
// Threads: the session's thread (the main thread) only; the worker gets the token and exchange.
// Owned by value by its session; owns the current run's token and exchange (shared with the
// worker).
#pragma once

#include "base/core/TVKCancellationToken.h"
#include "platform/foundation/Error.h"
#include "printqueues/sessions/TVKCUPSCredentialsExchange.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class RunLoop;

class TVKCUPSSessionRun {
public:
    // `sessionName` names the session in the log.
    explicit TVKCUPSSessionRun(QString sessionName);

    // A run is in flight (begun, neither cancelled nor finished).
    bool inProgress() const { return token_ && !token_->isCancelled(); }
    // Begins a run on the current run loop with a new token and exchange: `onDemand` is called on
    // that loop when the worker waits for credentials, unless the run was cancelled meanwhile.
    void begin(std::function<void()> onDemand);

    // The run in flight; null when idle.
    const std::shared_ptr<TVKCancellationToken> &token() const { return token_; }
    const std::shared_ptr<TVKCUPSCredentialsExchange> &exchange() const { return exchange_; }
    // The loop the run was begun on (its results go there).
    const std::shared_ptr<RunLoop> &loop() const { return loop_; }
    // Whether a result of the run of `token` is still wanted: that run is the current one and was
    // not cancelled.
    bool isCurrent(const std::shared_ptr<TVKCancellationToken> &token) const {
        return token && !token->isCancelled() && token_ == token;
    }

    // The answer to a pending demand; empty values give up.
    void continueWithUsername(const QString &username, const QString &password);
    // Gives up a pending demand (no one to ask).
    void decline();
    // Stops the run without a report.
    void cancel();
    // Ends the run: none for status 0, else an error of `errorDomain` whose code is the status.
    std::optional<Error> finish(int status, const QString &errorDomain);

private:
    QString sessionName_;
    std::shared_ptr<TVKCancellationToken> token_;
    std::shared_ptr<TVKCUPSCredentialsExchange> exchange_;
    std::shared_ptr<RunLoop> loop_;
};

} // namespace pravon
