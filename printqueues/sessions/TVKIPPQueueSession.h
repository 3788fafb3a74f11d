// The variant of a queue session family (creation or removal: `Session` is the family's base
// class) for a user who is not an administrator, through the program's IPP library: what both
// families do alike. Its requests go out through the session's exchange (TVKIPPSessionExchange)
// with the session as their delegate (`RequestDelegate`: IPPRequestDelegate or its data-stream
// form); a credentials challenge is answered with credentials the server accepted once, else
// handed to the delegate (answered with continueWithUsername()), else answered with none. The
// subclass builds and sends the requests and reports their outcome.
//
// Threads: the main thread (the IPP library answers there). Owned by a std::shared_ptr; owns the
// exchange.
#pragma once

#include "ipp/transport/IPPRequest.h"
#include "printqueues/sessions/TVKIPPSessionExchange.h"

#include <QString>
#include <memory>

namespace pravon {

class IPPAuthenticationChallenge;

template <class Session, class RequestDelegate>
class TVKIPPQueueSession : public Session, public RequestDelegate {
public:
    void cancel() override { exchange_.cancel(); }
    void continueWithUsername(const QString &username, const QString &password) override {
        exchange_.continueWithUsername(username, password);
    }

    bool credentialsUsed() const { return exchange_.credentialsUsed(); }
    bool credentialsVerified() const { return exchange_.credentialsVerified(); }

    // RequestDelegate
    void requestDidReceiveAuthenticationChallenge(IPPRequest &,
                                                  const std::shared_ptr<IPPAuthenticationChallenge> &challenge) override {
        if (exchange_.takeChallenge(challenge, this->delegate() != nullptr))
            this->delegate()->sessionDidReceiveAuthenticationChallenge(*this);
    }

protected:
    using Session::Session;

    TVKIPPSessionExchange exchange_;
};

} // namespace pravon
