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
#include "printqueues/sessions/TVKIPPSessionExchange.h"
#include "printqueues/sessions/TVKPrintQueueRemovalSession.h"

namespace pravon {

class IPPAuthenticationChallenge;

class TVKPrintQueueRemovalIPPSession : public TVKPrintQueueRemovalSession, public IPPRequestDelegate {
public:
    explicit TVKPrintQueueRemovalIPPSession(QStringList printQueues);
    ~TVKPrintQueueRemovalIPPSession() override;

    void start() override;
    void cancel() override;
    void continueWithUsername(const QString &username, const QString &password) override;

    bool credentialsUsed() const { return exchange_.credentialsUsed(); }
    bool credentialsVerified() const { return exchange_.credentialsVerified(); }
    const QStringList &printQueuesStorage() const { return printQueuesStorage_; }

    // IPPRequestDelegate
    void requestDidReceiveAuthenticationChallenge(IPPRequest &request,
                                                  const std::shared_ptr<IPPAuthenticationChallenge> &challenge) override;
    void requestDidReceiveResponse(IPPRequest &request, const std::shared_ptr<IPPResponse> &response,
                                   const std::optional<Error> &error) override;

private:
    void sendNextRequest();
    void finish(const std::optional<Error> &error);

    QStringList printQueuesStorage_;
    TVKIPPSessionExchange exchange_;
};

} // namespace pravon
