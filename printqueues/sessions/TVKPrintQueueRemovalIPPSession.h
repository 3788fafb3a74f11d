// Queue removal for a user who is not an administrator: one CUPS-Delete-Printer request of the
// program's IPP library per queue, in order, each to the queue's URI on the local print server.
// The first error ends the session (the remaining names are dropped) and is reported at once.
// Every credentials challenge goes to the delegate (answered with continueWithUsername()), except
// that credentials the server accepted once are offered again without asking, so a list of queues
// asks once.
//
// Threads: the main thread (the IPP library answers there). Owned by a std::shared_ptr; owns its
// request while it runs.
#pragma once

#include "ipp/transport/IPPRequest.h"
#include "ipp/transport/IPPRequestDelegate.h"
#include "printqueues/sessions/TVKIPPQueueSession.h"
#include "printqueues/sessions/TVKPrintQueueRemovalSession.h"

namespace pravon {

class TVKPrintQueueRemovalIPPSession : public TVKIPPQueueSession<TVKPrintQueueRemovalSession, IPPRequestDelegate> {
public:
    explicit TVKPrintQueueRemovalIPPSession(QStringList printQueues);
    ~TVKPrintQueueRemovalIPPSession() override;

    void start() override;
    // Also forgets the queues not removed yet.
    void cancel() override;

    const QStringList &printQueuesStorage() const { return printQueuesStorage_; }

    // IPPRequestDelegate
    void requestDidReceiveResponse(IPPRequest &request, const std::shared_ptr<IPPResponse> &response,
                                   const std::optional<Error> &error) override;

private:
    void sendNextRequest();
    void finish(const std::optional<Error> &error);

    QStringList printQueuesStorage_;
};

} // namespace pravon
