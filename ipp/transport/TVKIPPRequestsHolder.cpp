#include "ipp/transport/TVKIPPRequestsHolder.h"

#include "devicekit/runloop/VKLog.h"

#include <algorithm>

namespace pravon {

std::unique_ptr<TVKIPPRequestsHolder> TVKIPPRequestsHolder::holderWithTargetURI(const QUrl &targetURI,
                                                                                IPPRequestDelegate *sender) {
    if (targetURI.isEmpty())
        return nullptr;
    return std::make_unique<TVKIPPRequestsHolder>(targetURI, sender);
}

TVKIPPRequestsHolder::TVKIPPRequestsHolder(QUrl targetURI, IPPRequestDelegate *sender)
    : targetURI_(std::move(targetURI)), sender_(sender) {}

TVKIPPRequestsHolder::~TVKIPPRequestsHolder() {
    removeAllRequests();
}

void TVKIPPRequestsHolder::scheduleRequest(const IPPRequestPtr &request) {
    if (!request)
        return;
    requests_.push_back(request);
    request->setDelegate(sender_);
    request->sendTo(targetURI_);
}

void TVKIPPRequestsHolder::removeRequest(const IPPRequestPtr &request, bool cancel) {
    if (!request)
        return;
    request->setDelegate(nullptr);
    if (cancel)
        request->cancel();
    requests_.erase(std::remove(requests_.begin(), requests_.end(), request), requests_.end());
}

void TVKIPPRequestsHolder::removeAllRequests() {
    const std::vector<IPPRequestPtr> requests = std::move(requests_);
    requests_.clear();
    for (const IPPRequestPtr &request : requests) {
        VKLog(LogLevel::Debug, "Clearing request for operation: %@", request->operationCodename());
        request->setDelegate(nullptr);
        request->cancel();
    }
}

} // namespace pravon
