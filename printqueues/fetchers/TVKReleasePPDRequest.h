// How a single-request PPD fetcher lets its request go when it is cancelled or answered: the
// request is detached from its delegate and cancelled, and both are released when the main run
// loop turns, since the answer may be on its way through this very delegate. Header-only; main
// thread.
#pragma once

#include "ipp/transport/IPPRequest.h"
#include "ipp/transport/IPPRequestDelegate.h"
#include "platform/dispatch/RunLoop.h"

#include <memory>

namespace pravon {

// Empties `request` and `delegate`; nothing when there is no request.
inline void TVKReleasePPDRequest(IPPRequestPtr &request, std::shared_ptr<IPPRequestDelegate> &delegate) {
    if (!request)
        return;
    IPPRequestPtr released = std::move(request);
    std::shared_ptr<IPPRequestDelegate> releasedDelegate = std::move(delegate);
    request.reset();
    delegate.reset();
    released->setDelegate(nullptr);
    released->cancel();
    if (RunLoop::current())
        RunLoop::current()->perform([released, releasedDelegate] {});
}

} // namespace pravon
