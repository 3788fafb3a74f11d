#include "devicekit/vesk/VKVeskPutDataOperation.h"

#include "devicekit/vesk/IVKPutDataVeskOperationDescriptor.h"

namespace pravon {

std::unique_ptr<VKURLConnection> VKVeskPutDataOperation::makeConnectionForURL(const QUrl &url, const QByteArray &data) {
    // A write goes to the device it was meant for or fails: it may carry a secret (a Wi-Fi pass
    // phrase), and a 3xx answer to it is a refusal, never a new destination.
    auto request = VKURLConnection::newPUTRequestWithURL(url, data, QStringLiteral("text/xml;charset=UTF-8"));
    if (request)
        request->setFollowsRedirections(false);
    return VKURLConnection::connectionWithHTTPMessage(request, streamProvider(),
                                                     std::make_shared<VKURLConnectionConsumer>(), url);
}

Result<std::optional<VKVeskBody>> VKVeskPutDataOperation::dataToSendForOperation() {
    auto descriptor = std::dynamic_pointer_cast<IVKPutDataVeskOperationDescriptor>(operationDescriptor());
    if (!descriptor)
        return std::optional<VKVeskBody>();
    return descriptor->dataToPutForOperation(*this);
}

} // namespace pravon
