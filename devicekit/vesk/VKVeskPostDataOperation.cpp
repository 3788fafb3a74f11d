#include "devicekit/vesk/VKVeskPostDataOperation.h"

#include "devicekit/vesk/IVKPostDataVeskOperationDescriptor.h"

namespace pravon {

std::unique_ptr<VKURLConnection> VKVeskPostDataOperation::makeConnectionForURL(const QUrl &url, const QByteArray &data) {
    // A write goes to the device it was meant for or fails: it may carry a secret (a Wi-Fi pass
    // phrase), and a 3xx answer to it is a refusal, never a new destination.
    auto request = VKURLConnection::newPOSTRequestWithURL(url, data, QStringLiteral("text/xml"));
    if (request)
        request->setFollowsRedirections(false);
    return VKURLConnection::connectionWithHTTPMessage(request, streamProvider(),
                                                     std::make_shared<VKURLConnectionConsumer>(), url);
}

Result<std::optional<VKVeskBody>> VKVeskPostDataOperation::dataToSendForOperation() {
    auto descriptor = std::dynamic_pointer_cast<IVKPostDataVeskOperationDescriptor>(operationDescriptor());
    if (!descriptor)
        return std::optional<VKVeskBody>();
    return descriptor->dataToPostForOperation(*this);
}

} // namespace pravon
