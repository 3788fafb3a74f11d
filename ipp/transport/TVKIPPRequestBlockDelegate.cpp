/*
 * Turns the delegate calls of a request into calls of one completion block. The plain delegate
 * passes response and error straight on. The data delegate splits the work: a failure without a
 * response is reported from the response callback, while a received response is reported from the
 * stream callback, together with its bytes or the error of its status.
 */
#include "ipp/transport/TVKIPPRequestBlockDelegate.h"

#include "ipp/transport/IPPResponse.h"

#include <QBuffer>

namespace pravon {

void TVKIPPRequestBlockDelegate::requestDidReceiveResponse(IPPRequest &,
                                                           const std::shared_ptr<IPPResponse> &response,
                                                           const std::optional<Error> &error) {
    if (completionBlock_)
        completionBlock_(response, error);
}

void TVKIPPDataRequestBlockDelegate::requestDidReceiveResponse(IPPRequest &,
                                                               const std::shared_ptr<IPPResponse> &response,
                                                               const std::optional<Error> &error) {
    // A received response is left to responseDidReceiveDataStream(); reporting it here as well
    // would call the block twice.
    if (response || !completionBlock_)
        return;
    completionBlock_(nullptr, std::nullopt, error);
}

std::shared_ptr<QIODevice>
TVKIPPDataRequestBlockDelegate::dataStreamForResponse(const std::shared_ptr<IPPResponse> &response,
                                                      IPPRequest &) {
    // Only a successful response gets a buffer to collect its data in memory.
    if (!response || !response->successfulOk())
        return nullptr;
    return std::make_shared<QBuffer>();
}

void TVKIPPDataRequestBlockDelegate::responseDidReceiveDataStream(
    const std::shared_ptr<IPPResponse> &response, const std::shared_ptr<QIODevice> &stream, IPPRequest &) {
    if (!completionBlock_)
        return;
    if (response && response->successfulOk()) {
        // data() gives the whole content whatever the read position. Another kind of stream, or
        // none, yields empty bytes, so success never comes without a value.
        const auto *buffer = dynamic_cast<const QBuffer *>(stream.get());
        completionBlock_(response,
                         buffer ? std::optional<QByteArray>(buffer->data())
                                : std::optional<QByteArray>(QByteArray()),
                         std::nullopt);
        return;
    }
    completionBlock_(response, std::nullopt,
                     response ? std::optional<Error>(response->status()) : std::nullopt);
}

} // namespace pravon
