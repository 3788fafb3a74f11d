// Sending an IPPRequest through a connection handler and passing the outcome on to the request's
// completion handler or delegate; the defaults of the delegate protocols.
#include "ipp/transport/IPPAuthenticationChallenge.h"
#include "ipp/transport/IPPConnectionHandler.h"
#include "ipp/transport/IPPRequest.h"
#include "ipp/transport/IPPResponse.h"

namespace pravon {

// Delegate defaults --------------------------------------------------------------------------------

void IPPRequestDelegate::requestDidReceiveResponse(IPPRequest &, const std::shared_ptr<IPPResponse> &,
                                                   const std::optional<Error> &) {}

// Answers the challenge at once, so a delegate that does not override this lets the exchange go on
// without a credential. An override takes over that duty, because the request does nothing more
// with the challenge once it has passed it to a delegate.
void IPPRequestDelegate::requestDidReceiveAuthenticationChallenge(
    IPPRequest &, const std::shared_ptr<IPPAuthenticationChallenge> &challenge) {
    challenge->continueWithoutCredential();
}

// Null means the delegate has no handler of its own to offer; sendTo() then asks
// IPPConnectionHandler for one.
std::shared_ptr<IIPPConnectionHandler> IPPRequestDelegate::connectionHandlerForRequest(IPPRequest &,
                                                                                       const QUrl &) {
    return nullptr;
}

std::shared_ptr<QIODevice> IPPRequestDataStreamDelegate::dataStreamForRequest(IPPRequest &) {
    return nullptr;
}

std::shared_ptr<QIODevice>
IPPRequestDataStreamDelegate::dataStreamForResponse(const std::shared_ptr<IPPResponse> &, IPPRequest &) {
    return nullptr;
}

void IPPRequestDataStreamDelegate::responseDidReceiveDataStream(const std::shared_ptr<IPPResponse> &,
                                                                const std::shared_ptr<QIODevice> &,
                                                                IPPRequest &) {}

void IIPPConnectionHandlerDelegate::connectionHandlerDidReceiveAuthenticationChallenge(
    const std::shared_ptr<IPPAuthenticationChallenge> &challenge) {
    challenge->continueWithoutCredential();
}

// Sending ------------------------------------------------------------------------------------------

void IPPRequest::sendTo(const QUrl &target) {
    // A held handler means the request has already been sent, so a repeated call does nothing.
    // Delivering a response does not clear it here; cancel() does, and after that the request can
    // be sent again.
    if (requestHandler_)
        return;
    std::shared_ptr<IIPPConnectionHandler> handler;
    if (delegate_)
        handler = delegate_->connectionHandlerForRequest(*this, target);
    if (!handler)
        handler = IPPConnectionHandler::connectionForRequest(shared_from_this(), target);
    requestHandler_ = handler;
    // The request must already be owned by a std::shared_ptr, or shared_from_this() throws. The
    // request owns the handler, and the handler gets a weak pointer back, so the delegate link
    // forms no ownership cycle.
    handler->setDelegate(std::weak_ptr<IIPPConnectionHandlerDelegate>(shared_from_this()));
    handler->setDelegateQueue(delegateQueue_);
    handler->setRunLoop(runLoop_);
    handler->setRunLoopMode(runLoopMode_);
    // Comes last, so that delegate, queue and run loop are in place before the handler can report
    // anything.
    handler->start();
}

void IPPRequest::sendTo(const QUrl &target, CompletionHandler completionHandler) {
    // Stored before sending, since a handler that answered from within start() would otherwise
    // find no completion handler.
    completionHandler_ = std::move(completionHandler);
    sendTo(target);
}

void IPPRequest::cancel() {
    if (!requestHandler_)
        return;
    // The member is emptied before the handler is called, so a nested cancel() returns at the
    // guard, and the local pointer keeps the handler alive through both calls. The delegate is
    // detached only after the handler has been told to stop.
    const std::shared_ptr<IIPPConnectionHandler> handler = std::move(requestHandler_);
    requestHandler_.reset();
    handler->cancel();
    handler->setDelegate({});
}

// Delivery -----------------------------------------------------------------------------------------

void IPPRequest::connectionHandlerDidReceiveResponse(const std::shared_ptr<IPPResponse> &response,
                                                     const std::optional<Error> &error) {
    // A completion handler replaces the delegate for the outcome only; streams and challenges
    // still go to the delegate. It is moved out and cleared before the call, so it runs at most
    // once and may install a successor that is not wiped afterwards.
    if (completionHandler_) {
        CompletionHandler handler = std::move(completionHandler_);
        completionHandler_ = nullptr;
        handler(*this, response, error);
        return;
    }
    if (delegate_)
        delegate_->requestDidReceiveResponse(*this, response, error);
}

std::shared_ptr<QIODevice>
IPPRequest::connectionHandlerDataStreamForResponse(const std::shared_ptr<IPPResponse> &response) {
    // The cast yields null both when there is no delegate and when the delegate does not implement
    // the streaming protocol; in either case the handler gets no stream.
    if (auto *streaming = dynamic_cast<IPPRequestDataStreamDelegate *>(delegate_))
        return streaming->dataStreamForResponse(response, *this);
    return nullptr;
}

void IPPRequest::connectionHandlerDidReceiveDataStream(const std::shared_ptr<QIODevice> &stream,
                                                       const std::shared_ptr<IPPResponse> &response) {
    if (auto *streaming = dynamic_cast<IPPRequestDataStreamDelegate *>(delegate_))
        streaming->responseDidReceiveDataStream(response, stream, *this);
}

void IPPRequest::connectionHandlerDidReceiveAuthenticationChallenge(
    const std::shared_ptr<IPPAuthenticationChallenge> &challenge) {
    if (delegate_)
        delegate_->requestDidReceiveAuthenticationChallenge(*this, challenge);
    else
        challenge->continueWithoutCredential();
}

} // namespace pravon
