/*
 * Sends one request for the queue names and turns its answer into a list of names or an error. The
 * held request marks a load as running: scheduling does nothing while it is there, and both the
 * answer and a cancel let go of it.
 */
#include "printqueues/inventory/TVKIPPRequestQueuesLoader.h"

#include "ipp/IPPServerURIs.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/transport/IPPRequest.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/dispatch/RunLoop.h"

namespace pravon {

TVKIPPRequestQueuesLoader::~TVKIPPRequestQueuesLoader() {
    cancelQueuesLoading();
}

void TVKIPPRequestQueuesLoader::scheduleQueuesLoading() {
    if (fetchQueuesRequest_)
        return;
    fetchQueuesRequest_ = IPPRequest::serverAvailablePrintersRequest();
    fetchQueuesRequest_->setRequestedAttributes({QStringLiteral("printer-name")});
    // The loader owns the request and the pending request its handler, so a strong reference here
    // would keep the loader alive in a circle.
    std::weak_ptr<TVKDeviceQueuesLoader> weak = weak_from_this();
    fetchQueuesRequest_->sendTo(
        TVKFallbackURLs::localServerURI(),
        [weak](IPPRequest &, const std::shared_ptr<IPPResponse> &response, const std::optional<Error> &error) {
            const auto self = std::static_pointer_cast<TVKIPPRequestQueuesLoader>(weak.lock());
            if (!self)
                return;
            QStringList names;
            std::optional<Error> failure = error;
            // A server without queues answers "not found": no queues, no failure.
            if (failure && failure->domain == QLatin1String("IPPErrorDomain") &&
                failure->code == IPPStatusCode::ClientErrorNotFound)
                failure.reset();
            else if (response && !error)
                for (const QVariant &name : response->availablePrintQueues())
                    if (!name.toString().isEmpty())
                        names.append(name.toString());
            // The request stays alive until this handler has returned.
            RunLoop::current()->perform([request = std::move(self->fetchQueuesRequest_)] {});
            self->fetchQueuesRequest_.reset();
            // No request is held any more, so the completion may schedule the next load, and a
            // cancel from it does nothing.
            self->reportLoadedQueues(names, failure);
        });
}

void TVKIPPRequestQueuesLoader::cancelQueuesLoading() {
    if (!fetchQueuesRequest_)
        return;
    // The member is emptied before the cancel, so code that runs inside it finds no load to cancel
    // again.
    const std::shared_ptr<IPPRequest> request = std::move(fetchQueuesRequest_);
    fetchQueuesRequest_.reset();
    request->cancel();
}

} // namespace pravon
