#include "printqueues/sessions/TVKPrintQueueRemovalIPPSession.h"

#include "ipp/IPPServerURIs.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/transport/IPPAuthenticationChallenge.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/dispatch/RunLoop.h"

namespace pravon {

TVKPrintQueueRemovalIPPSession::TVKPrintQueueRemovalIPPSession(QStringList printQueues)
    : TVKPrintQueueRemovalSession(std::move(printQueues)) {}

TVKPrintQueueRemovalIPPSession::~TVKPrintQueueRemovalIPPSession() {
    cancel();
}

void TVKPrintQueueRemovalIPPSession::start() {
    if (request_)
        return;
    printQueuesStorage_ = printQueues();
    sendNextRequest();
}

void TVKPrintQueueRemovalIPPSession::sendNextRequest() {
    if (printQueuesStorage_.isEmpty()) {
        // Reported from the loop, never from inside start().
        std::weak_ptr<TVKPrintQueueRemovalSession> weak = weak_from_this();
        cancel();
        RunLoop::current()->perform([weak] {
            if (auto self = std::static_pointer_cast<TVKPrintQueueRemovalIPPSession>(weak.lock()))
                self->finish(std::nullopt);
        });
        return;
    }
    const QUrl uri = TVKFallbackURLs::localServerNamedPrinterURI(printQueuesStorage_.first());
    IPPRequestPtr request = uri.isValid() ? IPPRequest::printerRemoveQueueRequest(uri) : nullptr;
    if (!request) {
        // A name that gives no queue URI: no request can be made.
        std::weak_ptr<TVKPrintQueueRemovalSession> weak = weak_from_this();
        cancel();
        RunLoop::current()->perform([weak] {
            if (auto self = std::static_pointer_cast<TVKPrintQueueRemovalIPPSession>(weak.lock()))
                self->finish(IPPResponse::errorForStatusCode(IPPStatusCode::ClientErrorNotFound));
        });
        return;
    }
    request_ = request;
    request_->setDelegate(this);
    request_->sendTo(uri);
}

void TVKPrintQueueRemovalIPPSession::requestDidReceiveAuthenticationChallenge(
    IPPRequest &, const std::shared_ptr<IPPAuthenticationChallenge> &challenge) {
    if (credentialsVerified_) {
        challenge->useCredential(username_, password_);
        return;
    }
    if (delegate()) {
        authenticationChallenge_ = challenge;
        delegate()->sessionDidReceiveAuthenticationChallenge(*this);
        return;
    }
    challenge->continueWithoutCredential();
}

void TVKPrintQueueRemovalIPPSession::continueWithUsername(const QString &username, const QString &password) {
    credentialsUsed_ = false;
    credentialsVerified_ = false;
    const std::shared_ptr<IPPAuthenticationChallenge> challenge = std::move(authenticationChallenge_);
    authenticationChallenge_.reset();
    if (!username.isEmpty() && !password.isEmpty()) {
        username_ = username;
        password_ = password;
        if (challenge) {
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

void TVKPrintQueueRemovalIPPSession::requestDidReceiveResponse(IPPRequest &, const std::shared_ptr<IPPResponse> &,
                                                               const std::optional<Error> &error) {
    const std::shared_ptr<TVKPrintQueueRemovalSession> keep = shared_from_this();
    dropRequest();
    if (error) {
        cancel();
        finish(error);
        return;
    }
    credentialsVerified_ = credentialsUsed_;
    if (!printQueuesStorage_.isEmpty())
        printQueuesStorage_.removeFirst();
    sendNextRequest();
}

void TVKPrintQueueRemovalIPPSession::finish(const std::optional<Error> &error) {
    if (TVKPrintQueueRemovalSessionDelegate *d = delegate())
        d->sessionDidFinishWithError(*this, error);
}

void TVKPrintQueueRemovalIPPSession::dropRequest() {
    if (!request_)
        return;
    IPPRequestPtr request = std::move(request_);
    request_.reset();
    request->setDelegate(nullptr);
    request->cancel();
    // The request may be the caller of this very call: it goes when the loop turns.
    RunLoop::current()->perform([request] {});
}

void TVKPrintQueueRemovalIPPSession::cancel() {
    authenticationChallenge_.reset();
    dropRequest();
    printQueuesStorage_.clear();
}

} // namespace pravon
