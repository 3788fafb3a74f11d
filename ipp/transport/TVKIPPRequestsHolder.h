// Keeps the IPP requests sent to one target with one delegate (the sender, not retained), so that
// its owner can drop or cancel them together. Used on the owner's thread; cancels whatever it
// still holds when released.
#pragma once

#include "ipp/transport/IPPRequest.h"

#include <QUrl>
#include <memory>
#include <vector>

namespace pravon {

class TVKIPPRequestsHolder {
public:
    // Null without a target URI.
    static std::unique_ptr<TVKIPPRequestsHolder> holderWithTargetURI(const QUrl &targetURI,
                                                                     IPPRequestDelegate *sender);
    TVKIPPRequestsHolder(QUrl targetURI, IPPRequestDelegate *sender);
    ~TVKIPPRequestsHolder();
    TVKIPPRequestsHolder(const TVKIPPRequestsHolder &) = delete;
    TVKIPPRequestsHolder &operator=(const TVKIPPRequestsHolder &) = delete;

    const QUrl &targetURI() const { return targetURI_; }
    IPPRequestDelegate *sender() const { return sender_; }
    const std::vector<IPPRequestPtr> &requests() const { return requests_; }

    // Appends the request, makes the sender its delegate and sends it to the target.
    void scheduleRequest(const IPPRequestPtr &request);
    void removeRequest(const IPPRequestPtr &request, bool cancel);
    void removeAllRequests();

private:
    QUrl targetURI_;
    IPPRequestDelegate *sender_;
    std::vector<IPPRequestPtr> requests_;
};

} // namespace pravon
