/*
 * Holds the request in flight and decides how a credentials challenge is answered. A session sends
 * a request and passes its challenges to takeChallenge(); a kept one waits in
 * authenticationChallenge_ until continueWithUsername() or cancel(). Verified credentials outlive
 * dropRequest(), so the next request can reuse them.
 */
#include "printqueues/sessions/TVKIPPSessionExchange.h"

#include "ipp/transport/IPPAuthenticationChallenge.h"
#include "platform/dispatch/RunLoop.h"

namespace pravon {

// The delegate is set before sending, so an early answer reaches it. A previous request is only
// overwritten here, not cancelled, so dropRequest() comes first.
void TVKIPPSessionExchange::send(IPPRequestPtr request, IPPRequestDelegate *delegate, const QUrl &target) {
    request_ = std::move(request);
    request_->setDelegate(delegate);
    request_->sendTo(target);
}

void TVKIPPSessionExchange::dropRequest() {
    if (!request_)
        return;
    IPPRequestPtr request = std::move(request_);
    request_.reset();
    // Cleared before cancel(), so that cancelling cannot call back into the session.
    request->setDelegate(nullptr);
    request->cancel();
    // The request may be the caller of this very call: it goes when the loop turns.
    RunLoop::current()->perform([request] {});
}

bool TVKIPPSessionExchange::takeChallenge(const std::shared_ptr<IPPAuthenticationChallenge> &challenge, bool canAsk) {
    if (credentialsVerified_) {
        challenge->useCredential(username_, password_);
        return false;
    }
    if (canAsk) {
        authenticationChallenge_ = challenge;
        return true;
    }
    challenge->continueWithoutCredential();
    return false;
}

void TVKIPPSessionExchange::continueWithUsername(const QString &username, const QString &password) {
    credentialsUsed_ = false;
    credentialsVerified_ = false;
    const std::shared_ptr<IPPAuthenticationChallenge> challenge = std::move(authenticationChallenge_);
    authenticationChallenge_.reset();
    // One empty value is enough to give up.
    if (!username.isEmpty() && !password.isEmpty()) {
        username_ = username;
        password_ = password;
        if (challenge) {
            // Set before the challenge is answered, because requestSucceeded() copies this flag
            // into credentialsVerified_.
            credentialsUsed_ = true;
            challenge->useCredential(username, password);
        }
        return;
    }
    username_.clear();
    password_.clear();
    if (challenge)
        challenge->continueWithoutCredential();
}

void TVKIPPSessionExchange::cancel() {
    authenticationChallenge_.reset();
    dropRequest();
}

} // namespace pravon
