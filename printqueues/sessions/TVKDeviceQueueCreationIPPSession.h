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
#include "printqueues/sessions/TVKIPPQueueSession.h"

namespace pravon {

class TVKDeviceQueueCreationIPPSession
    : public TVKIPPQueueSession<TVKDeviceQueueCreationSession, IPPRequestDataStreamDelegate> {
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

    const IPPRequestPtr &request() const { return exchange_.request(); }
    // The request this session sends (tests read its attributes).
    IPPRequestPtr makeRequest() const;

    // IPPRequestDataStreamDelegate
    std::shared_ptr<QIODevice> dataStreamForRequest(IPPRequest &request) override;
    void requestDidReceiveResponse(IPPRequest &request, const std::shared_ptr<IPPResponse> &response,
                                   const std::optional<Error> &error) override;
};

} // namespace pravon
