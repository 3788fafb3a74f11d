/*
 * Runs one IPP request at a time and turns its delegate calls into one completion. The answer
 * passes through the base class's handleIPPresponse, which calls back into cancel here before the
 * completion runs. resolving_, request_ and completionBlock_ are set together on start and are all
 * clear again by then, so a client can be used for another query.
 */
#include "discovery/ipp/TVKRequestConnectionIPPClient.h"

#include "base/logging/TVKLog.h"
#include "ipp/transport/IPPAuthenticationChallenge.h"

namespace pravon {

TVKRequestConnectionIPPClient::~TVKRequestConnectionIPPClient() {
    if (request_) {
        // The request is shared and may outlive this object, so it must forget its delegate before
        // anything else happens to it.
        request_->setDelegate(nullptr);
        request_->cancel();
    }
}

void TVKRequestConnectionIPPClient::startResolvingWithCompletion(Completion completion) {
    if (resolving_)
        return;
    IPPRequestPtr request = makeIPPRequest();
    if (!request) {
        // This failure is reported before the function returns, and the client stays idle.
        TVKLog(LogLevel::Error, "[TVKRequestConnectionIPPClient] - URL is not supported: %@", printerURI().toString());
        if (completion)
            completion(nullptr, Error(IPPMessage::ErrorDomain, 0));
        return;
    }
    // The state is complete before sendTo: an answer that came during the send would be dropped if
    // resolving_ were still false.
    resolving_ = true;
    completionBlock_ = std::move(completion);
    request_ = request;
    request_->setTimeoutInterval(timeoutInterval());
    request_->setDelegate(this);
    request_->sendTo(printerURI());
}

void TVKRequestConnectionIPPClient::cancel() {
    if (!resolving_)
        return;
    resolving_ = false;
    // The local reference keeps the request alive until its own cancel has returned.
    if (IPPRequestPtr request = std::move(request_)) {
        request_.reset();
        request->setDelegate(nullptr);
        request->cancel();
    }
    completionBlock_ = nullptr;
}

void TVKRequestConnectionIPPClient::requestDidReceiveResponse(IPPRequest &,
                                                              const std::shared_ptr<IPPResponse> &response,
                                                              const std::optional<Error> &error) {
    // Taken out first because handleIPPresponse calls cancel, which clears completionBlock_; a
    // reference to the member would be empty by the time it is called.
    Completion completion = std::move(completionBlock_);
    completionBlock_ = nullptr;
    handleIPPresponse(response, error, completion);
}

void TVKRequestConnectionIPPClient::requestDidReceiveAuthenticationChallenge(
    IPPRequest &, const std::shared_ptr<IPPAuthenticationChallenge> &challenge) {
    const VKURLProtectionSpace &space = challenge->protectionSpace();
    // A URI without a port reports -1, which could never equal the challenge's port, so the IPP
    // default is compared instead.
    const int printerPort = printerURI().port() > 0 ? printerURI().port() : 631;
    if (challenge->isServerTrust() && space.host == printerURI().host() && space.port == printerPort) {
        challenge->acceptServerTrust();
        return;
    }
    challenge->continueWithoutCredential();
}

} // namespace pravon
