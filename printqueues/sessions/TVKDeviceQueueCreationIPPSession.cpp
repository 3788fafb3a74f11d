/*
 * Sends one IPP request that adds the queue and reports its outcome to the delegate. start()
 * builds the request and gives it to exchange_ with this session as the request's delegate; the
 * PPD is supplied by dataStreamForRequest(), and the outcome arrives in
 * requestDidReceiveResponse(). While exchange_ holds a request, further calls to start() do
 * nothing.
 */
#include "printqueues/sessions/TVKDeviceQueueCreationIPPSession.h"

#include "ipp/IPPOperation.h"
#include "ipp/IPPServerURIs.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/IPPStringValue.h"
#include "ipp/IPPValue.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/dispatch/RunLoop.h"

#include <QBuffer>

namespace pravon {

std::shared_ptr<TVKDeviceQueueCreationIPPSession>
TVKDeviceQueueCreationIPPSession::make(const QString &queueName, const QUrl &IPPPrinterURI, const QString &deviceURI,
                                       const QByteArray &PPDData, const QString &location) {
    if (!isValid(queueName, IPPPrinterURI, deviceURI, PPDData))
        return nullptr;
    return std::make_shared<TVKDeviceQueueCreationIPPSession>(queueName, IPPPrinterURI, deviceURI, PPDData, location);
}

TVKDeviceQueueCreationIPPSession::TVKDeviceQueueCreationIPPSession(QString queueName, QUrl IPPPrinterURI,
                                                                   QString deviceURI, QByteArray PPDData,
                                                                   QString location)
    : TVKIPPQueueSession(std::move(queueName), std::move(IPPPrinterURI), std::move(deviceURI), std::move(PPDData),
                         std::move(location)) {}

TVKDeviceQueueCreationIPPSession::~TVKDeviceQueueCreationIPPSession() {
    // exchange_ was given a bare pointer to this session, so the run has to end before the object
    // goes.
    cancel();
}

IPPRequestPtr TVKDeviceQueueCreationIPPSession::makeRequest() const {
    IPPRequestPtr request = IPPRequest::printerAddModifyQueueRequest(IPPPrinterURI());
    if (!request)
        return nullptr;
    // A text value: the URI of a scanner-only queue names a UUID where a URL has its host.
    request->addOperationValue(std::make_shared<const IPPUri>(deviceURI().toStdString()), QStringLiteral("device-uri"));
    request->addOperationValue(IPPValue::enumeration(3), QStringLiteral("printer-state"));
    // Empty texts are left out instead of being sent as empty values: a queue name of "" passes
    // isValid() but yields no printer-info.
    if (!queueName().isEmpty())
        request->addOperationValue(IPPValue::textWithoutLanguage(queueName()), QStringLiteral("printer-info"));
    request->addOperationValue(IPPValue::boolean(true), QStringLiteral("printer-is-accepting-jobs"));
    request->addOperationValue(IPPValue::boolean(false), QStringLiteral("printer-is-shared"));
    if (!location().isEmpty())
        request->addOperationValue(IPPValue::textWithoutLanguage(location()), QStringLiteral("printer-location"));
    return request;
}

void TVKDeviceQueueCreationIPPSession::start() {
    if (exchange_.request())
        return;
    IPPRequestPtr request = makeRequest();
    if (!request) {
        // A printer URI that is no IPP "uri" value: no request can be made.
        std::weak_ptr<TVKDeviceQueueCreationSession> weak = weak_from_this();
        // Posted to the loop, so the delegate is not called from within start(); the weak pointer
        // lets the session be released before the report is due.
        RunLoop::current()->perform([weak] {
            if (auto self = weak.lock(); self && self->delegate())
                self->delegate()->sessionDidFinishWithError(
                    *self, IPPResponse::errorForStatusCode(IPPStatusCode::ClientErrorBadRequest));
        });
        return;
    }
    exchange_.send(std::move(request), this, TVKFallbackURLs::localServerURI());
}

std::shared_ptr<QIODevice> TVKDeviceQueueCreationIPPSession::dataStreamForRequest(IPPRequest &request) {
    if (request.operationId() != IPPOperation::CupsAddModifyPrinter)
        return nullptr;
    // A new buffer on each call starts at the first byte, so the PPD can be read in full again if
    // the request is sent once more. The buffer has its own reference to the bytes and does not
    // depend on the session's lifetime.
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(PPDData());
    return buffer;
}

void TVKDeviceQueueCreationIPPSession::requestDidReceiveResponse(IPPRequest &, const std::shared_ptr<IPPResponse> &,
                                                                 const std::optional<Error> &error) {
    // Kept for the rest of this call, whose caller is the request.
    const std::shared_ptr<TVKDeviceQueueCreationSession> keep = shared_from_this();
    // Dropped before the delegate is told, as start() refuses while a request is held and the
    // delegate may want to start again from its callback.
    exchange_.dropRequest();
    if (!error)
        exchange_.requestSucceeded();
    if (TVKDeviceQueueCreationSessionDelegate *d = delegate())
        d->sessionDidFinishWithError(*this, error);
}

} // namespace pravon
