// Queue creation for a user who is not an administrator: one CUPS-Add-Modify-Printer request of
// the program's IPP library to the local print server, with the PPD as the request's document
// data. Every credentials challenge goes to the delegate (answered with continueWithUsername());
// credentials that the server accepted once are offered again at once. The report carries the
// error that the IPP library gave.
//
// Threads: the main thread (the IPP library answers there). Owned by a std::shared_ptr; owns its
// request while it runs.
#pragma once

#include "ipp/transport/IPPRequest.h"
#include "ipp/transport/IPPRequestDelegate.h"
#include "printqueues/sessions/TVKDeviceQueueCreationSession.h"
#include "printqueues/sessions/TVKIPPSessionExchange.h"

namespace pravon {

class IPPAuthenticationChallenge;

class TVKDeviceQueueCreationIPPSession : public TVKDeviceQueueCreationSession,
                                         public IPPRequestDataStreamDelegate {
public:
    // Null unless the values suffice (see TVKDeviceQueueCreationSession::isValid).
    static std::shared_ptr<TVKDeviceQueueCreationIPPSession> make(const QString &queueName,
                                                                  const QUrl &IPPPrinterURI,
                                                                  const QString &deviceURI,
                                                                  const QByteArray &PPDData,
                                                                  const QString &location);

    TVKDeviceQueueCreationIPPSession(QString queueName, QUrl IPPPrinterURI, QString deviceURI, QByteArray PPDData,
                                     QString location);
    ~TVKDeviceQueueCreationIPPSession() override;

    void start() override;
    void cancel() override;
    void continueWithUsername(const QString &username, const QString &password) override;

    bool credentialsUsed() const { return exchange_.credentialsUsed(); }
    bool credentialsVerified() const { return exchange_.credentialsVerified(); }
    const IPPRequestPtr &request() const { return exchange_.request(); }
    // The request this session sends (tests read its attributes).
    IPPRequestPtr makeRequest() const;

    // IPPRequestDataStreamDelegate
    std::shared_ptr<QIODevice> dataStreamForRequest(IPPRequest &request) override;
    void requestDidReceiveAuthenticationChallenge(IPPRequest &request,
                                                  const std::shared_ptr<IPPAuthenticationChallenge> &challenge) override;
    void requestDidReceiveResponse(IPPRequest &request, const std::shared_ptr<IPPResponse> &response,
                                   const std::optional<Error> &error) override;

private:
    TVKIPPSessionExchange exchange_;
};

} // namespace pravon
