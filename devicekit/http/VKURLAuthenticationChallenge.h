// One request for a user name and password, made by the authentication manager and answered by
// the user interface (or completed with stored credentials). The operation that needs the
// credentials waits for the answer spinning its run loop.
// Threads: the waiting operation's thread waits; completion and cancellation come from any
// thread (the screens, on the main thread). The condition's lock guards flags and credentials.
#pragma once

#include "devicekit/runloop/VKRunLoopCondition.h"

#include <QString>
#include <functional>
#include <memory>

namespace pravon {

class VKURLAuthenticationChallenge {
public:
    // The proposed user name (the one entered for the previous challenge of the same cycle,
    // empty for the first) and the name of the request that needs the credentials.
    VKURLAuthenticationChallenge(const QString &proposedUserName, const QString &operationName);

    // Takes each of user name and password that is not null, marks the challenge completed and
    // wakes the waiter.
    void completeChallengeWithUserName(const QString &userName, const QString &password);
    // Clears the credentials, marks the challenge cancelled and wakes the waiter.
    void cancellChallenge();
    // Waits until completed or cancelled, or until `stop` answers true (then false). True when
    // completed and not cancelled.
    bool waitForCompletionUntil(const std::function<bool()> &stop);

    QString operationName() const { return operationName_; }
    QString userName() const;
    void setUserName(const QString &userName);
    QString password() const;
    void setPassword(const QString &password);
    bool isCompleted() const;
    bool isCancelled() const;
    VKRunLoopCondition &doneCondition() { return *doneCondition_; }

private:
    QString operationName_;
    QString userName_;
    QString password_;
    bool completed_ = false;
    bool cancelled_ = false;
    std::unique_ptr<VKRunLoopCondition> doneCondition_;
};

using VKURLAuthenticationChallengeRef = std::shared_ptr<VKURLAuthenticationChallenge>;

} // namespace pravon
