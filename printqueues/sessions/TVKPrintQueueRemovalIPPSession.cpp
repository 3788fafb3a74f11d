/*
 * Removes queues one by one, with printQueuesStorage_ as the work list. Its first name is the
 * queue whose request is in flight; a successful response takes that name off and sends the next.
 * For A and B, A is sent, answered and taken off, then B, and the empty list ends the session
 * without an error. A name without a valid URI or an error response ends it early, and queues
 * already deleted stay deleted.
 */
#include "printqueues/sessions/TVKPrintQueueRemovalIPPSession.h"

#include "ipp/IPPServerURIs.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/dispatch/RunLoop.h"

namespace pravon {

TVKPrintQueueRemovalIPPSession::TVKPrintQueueRemovalIPPSession(QStringList printQueues)
    : TVKIPPQueueSession(std::move(printQueues)) {}

TVKPrintQueueRemovalIPPSession::~TVKPrintQueueRemovalIPPSession() {
    cancel();
}

void TVKPrintQueueRemovalIPPSession::start() {
    // A request in flight means a run is going on, so a second start is ignored.
    if (exchange_.request())
        return;
    // The run uses up this copy, while printQueues() keeps the full list.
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
    exchange_.send(std::move(request), this, uri);
}

void TVKPrintQueueRemovalIPPSession::requestDidReceiveResponse(IPPRequest &, const std::shared_ptr<IPPResponse> &,
                                                               const std::optional<Error> &error) {
    // The delegate may release the session inside finish(); this reference keeps it alive until
    // the method returns.
    const std::shared_ptr<TVKPrintQueueRemovalSession> keep = shared_from_this();
    exchange_.dropRequest();
    if (error) {
        // Done before the report, so the delegate finds no request left and may call start()
        // again.
        cancel();
        finish(error);
        return;
    }
    // Comes before the next send, whose challenge can then be answered with the credentials just
    // accepted.
    exchange_.requestSucceeded();
    if (!printQueuesStorage_.isEmpty())
        printQueuesStorage_.removeFirst();
    sendNextRequest();
}

void TVKPrintQueueRemovalIPPSession::finish(const std::optional<Error> &error) {
    if (TVKPrintQueueRemovalSessionDelegate *d = delegate())
        d->sessionDidFinishWithError(*this, error);
}

void TVKPrintQueueRemovalIPPSession::cancel() {
    TVKIPPQueueSession::cancel();
    printQueuesStorage_.clear();
}

} // namespace pravon
