// Request delegates that hand the outcome of an IPP request to a block: the response and error,
// or, for requests that fetch a document (a PPD), the response with the document's bytes. Each
// block is called once per exchange.
// Used on the thread the request answers on; the owner keeps the delegate while the request runs.
#pragma once

#include "ipp/transport/IPPRequestDelegate.h"

#include <QByteArray>
#include <functional>
#include <optional>

namespace pravon {

class TVKIPPRequestBlockDelegate : public IPPRequestDelegate {
public:
    using Block = std::function<void(const std::shared_ptr<IPPResponse> &, const std::optional<Error> &)>;
    explicit TVKIPPRequestBlockDelegate(Block completionBlock)
        : completionBlock_(std::move(completionBlock)) {}

    void requestDidReceiveResponse(IPPRequest &request, const std::shared_ptr<IPPResponse> &response,
                                   const std::optional<Error> &error) override;

private:
    Block completionBlock_;
};

class TVKIPPDataRequestBlockDelegate : public IPPRequestDataStreamDelegate {
public:
    using Block = std::function<void(const std::shared_ptr<IPPResponse> &, const std::optional<QByteArray> &,
                                     const std::optional<Error> &)>;
    explicit TVKIPPDataRequestBlockDelegate(Block completionBlock)
        : completionBlock_(std::move(completionBlock)) {}

    // An exchange that ended without a response (the transport failed, the answer did not decode,
    // the time ran out) is followed by no data stream: the block gets its error here, so that it
    // is called once for every exchange.
    void requestDidReceiveResponse(IPPRequest &request, const std::shared_ptr<IPPResponse> &response,
                                   const std::optional<Error> &error) override;

    // A new in-memory device for a successful-ok response only, so that only a successful
    // response's document is collected.
    std::shared_ptr<QIODevice> dataStreamForResponse(const std::shared_ptr<IPPResponse> &response,
                                                     IPPRequest &request) override;
    // The bytes written (successful-ok), else no data and the response's status error.
    void responseDidReceiveDataStream(const std::shared_ptr<IPPResponse> &response,
                                      const std::shared_ptr<QIODevice> &stream, IPPRequest &request) override;

private:
    Block completionBlock_;
};

} // namespace pravon
