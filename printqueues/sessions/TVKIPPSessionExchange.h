// The IPP side of a queue session for a user who is not an administrator, shared by the queue
// creation and the queue removal sessions: the request in flight and the credentials that answer
// its challenges. A challenge is answered at once with credentials the server accepted once;
// otherwise it is kept until the session's delegate answers (continueWithUsername()), or answered
// with none when no one can be asked. The session builds its requests and talks to its delegate.
//
// Threads: the main thread (the IPP library answers there). Owned by value by its session; owns
// the request in flight and the kept challenge.
#pragma once

#include "ipp/transport/IPPRequest.h"

#include <QString>
#include <QUrl>
#include <memory>

namespace pravon {

class IPPAuthenticationChallenge;
class IPPRequestDelegate;

class TVKIPPSessionExchange {
public:
    const IPPRequestPtr &request() const { return request_; }
    // Sends `request` to `target` with `delegate`; it is kept until dropRequest().
    void send(IPPRequestPtr request, IPPRequestDelegate *delegate, const QUrl &target);
    // Lets the request in flight go: no more delegate calls, cancelled, and released when the loop
    // turns (the request may be the caller of this very call).
    void dropRequest();

    // Credentials were given for the current request.
    bool credentialsUsed() const { return credentialsUsed_; }
    // The server accepted the credentials given.
    bool credentialsVerified() const { return credentialsVerified_; }
    // A challenge of the request in flight. Answered at once with the verified credentials, or with
    // none unless `canAsk`; true when it is kept and the delegate is to be asked now.
    bool takeChallenge(const std::shared_ptr<IPPAuthenticationChallenge> &challenge, bool canAsk);
    // The answer to the kept challenge; empty values give up (and forget earlier credentials).
    void continueWithUsername(const QString &username, const QString &password);
    // The request in flight succeeded: the credentials it used (if any) are verified.
    void requestSucceeded() { credentialsVerified_ = credentialsUsed_; }

    // Forgets the kept challenge and lets the request in flight go.
    void cancel();

private:
    bool credentialsUsed_ = false;
    bool credentialsVerified_ = false;
    IPPRequestPtr request_;
    QString username_;
    QString password_;
    std::shared_ptr<IPPAuthenticationChallenge> authenticationChallenge_;
};

} // namespace pravon
