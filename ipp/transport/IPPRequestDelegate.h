// What the sender of an IPP request hears back: the end of the exchange (a response, an error or
// both) and requests for credentials; and, for requests that carry or receive document data, the
// streams of that data. Every method has a default that does what "not implemented" means for the
// request. Called on the thread (run loop) the request was sent from, or on its delegate queue.
#pragma once

#include "platform/foundation/Error.h"

#include <QUrl>
#include <memory>
#include <optional>

class QIODevice;

namespace pravon {

class IIPPConnectionHandler;
class IPPAuthenticationChallenge;
class IPPRequest;
class IPPResponse;

class IPPRequestDelegate {
public:
    virtual ~IPPRequestDelegate() = default;

    // The exchange ended: a response, an error, or both (a response with a non-successful status
    // comes with its status error).
    virtual void requestDidReceiveResponse(IPPRequest &request, const std::shared_ptr<IPPResponse> &response,
                                           const std::optional<Error> &error);
    // The server asks for credentials (or the server's certificate is not trusted). Not
    // overridden: answered without credentials.
    virtual void
    requestDidReceiveAuthenticationChallenge(IPPRequest &request,
                                             const std::shared_ptr<IPPAuthenticationChallenge> &challenge);
    // A connection handler of the delegate's own for sending the request; null for the library's.
    virtual std::shared_ptr<IIPPConnectionHandler> connectionHandlerForRequest(IPPRequest &request,
                                                                               const QUrl &target);
};

// A delegate that sends document data after the encoded request or collects the document data
// that follows the encoded response.
class IPPRequestDataStreamDelegate : public IPPRequestDelegate {
public:
    // Document data to send after the encoded request (a PPD file, say); null for none.
    virtual std::shared_ptr<QIODevice> dataStreamForRequest(IPPRequest &request);
    // A writable device that is to receive the data after the encoded response (the PPD of
    // CUPS-Get-PPD); null to drop it. It is opened, written and closed by the request's handler.
    virtual std::shared_ptr<QIODevice> dataStreamForResponse(const std::shared_ptr<IPPResponse> &response,
                                                             IPPRequest &request);
    // That data has been written and the device closed; the device is null when none was given.
    virtual void responseDidReceiveDataStream(const std::shared_ptr<IPPResponse> &response,
                                              const std::shared_ptr<QIODevice> &stream, IPPRequest &request);
};

} // namespace pravon
