// The administrator's variant of a queue session family (creation or removal: `Session` is the
// family's base class), through the print-server library: what both families do alike. A start
// begins a run and hands the session's work to a worker of the global queue; the work's status
// is reported to the delegate on the main thread (success for status 0, else an error of the
// session's error domain whose code is the status), unless the run was cancelled or replaced
// meanwhile. A credentials demand of the worker goes to the delegate (answered with
// continueWithUsername()), or is declined when there is none. The subclass supplies the work.
//
// Threads: the main thread, besides the worker. Owned by a std::shared_ptr; the worker holds the
// session weakly, so a session released meanwhile reports nothing. Owns its run (TVKCUPSSessionRun).
#pragma once

#include "base/core/TVKCancellationToken.h"
#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "printqueues/sessions/TVKCUPSSessionRun.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

template <class Session>
class TVKCUPSQueueSession : public Session {
public:
    // The worker's part of a run: the status to report, or none (cancelled: no report). It gets
    // the run's token and the exchange through which it asks for credentials.
    using Work = std::function<std::optional<int>(const std::shared_ptr<TVKCancellationToken> &token,
                                                  const std::shared_ptr<TVKCUPSCredentialsExchange> &exchange)>;

    void cancel() override { run_.cancel(); }
    void continueWithUsername(const QString &username, const QString &password) override {
        run_.continueWithUsername(username, password);
    }

    // The run in flight; null when idle.
    const std::shared_ptr<TVKCancellationToken> &cancelationToken() const { return run_.token(); }

protected:
    // `sessionName` names the session in the log; `errorDomain` is its report's error domain.
    template <class... SessionArguments>
    TVKCUPSQueueSession(QString sessionName, QString errorDomain, SessionArguments &&...arguments)
        : Session(std::forward<SessionArguments>(arguments)...), sessionName_(sessionName),
          errorDomain_(std::move(errorDomain)), run_(std::move(sessionName)) {}

    // Begins a run of the work that `makeWork` makes (on the main thread, as the run begins),
    // unless one is in flight: then `busy` is logged and nothing happens.
    void startRun(const char *busy, const std::function<Work()> &makeWork) {
        if (run_.inProgress()) {
            TVKLog(LogLevel::Info, "[%@] - %@", sessionName_, QString::fromUtf8(busy));
            return;
        }
        Work work = makeWork();
        std::weak_ptr<Session> weak = this->weak_from_this();
        run_.begin([weak] {
            if (auto self = std::static_pointer_cast<TVKCUPSQueueSession>(weak.lock()))
                self->credentialsDemanded();
        });
        const std::shared_ptr<TVKCancellationToken> token = run_.token();
        const std::shared_ptr<TVKCUPSCredentialsExchange> exchange = run_.exchange();
        const std::shared_ptr<RunLoop> loop = run_.loop();
        DispatchQueue::global()->async([weak, token, exchange, loop, work = std::move(work)] {
            const std::optional<int> status = work(token, exchange);
            if (!status || token->isCancelled())
                return;
            loop->perform([weak, token, status = *status] {
                auto self = std::static_pointer_cast<TVKCUPSQueueSession>(weak.lock());
                if (self && self->run_.isCurrent(token))
                    self->report(status);
            });
        });
    }

private:
    void credentialsDemanded() {
        if (auto *d = this->delegate())
            d->sessionDidReceiveAuthenticationChallenge(*this);
        else
            run_.decline();
    }

    void report(int status) {
        const std::optional<Error> error = run_.finish(status, errorDomain_);
        if (auto *d = this->delegate())
            d->sessionDidFinishWithError(*this, error);
    }

    QString sessionName_;
    QString errorDomain_;
    TVKCUPSSessionRun run_;
};

} // namespace pravon
