#include "devicekit/vesk/VKVeskPostDataOperation.h"

#include "devicekit/vesk/IVKPostDataVeskOperationDescriptor.h"

namespace pravon {

std::unique_ptr<VKURLConnection> VKVeskPostDataOperation::makeConnectionForURL(const QUrl &url, const QByteArray &data) {
    return VKURLConnection::connectionWithPOSTRequest(url, streamProvider(), std::make_shared<VKURLConnectionConsumer>(),
                                                    data, QStringLiteral("text/xml"));
}

Result<std::optional<VKVeskBody>> VKVeskPostDataOperation::dataToSendForOperation() {
    auto descriptor = std::dynamic_pointer_cast<IVKPostDataVeskOperationDescriptor>(operationDescriptor());
    if (!descriptor)
        return std::optional<VKVeskBody>();
    return descriptor->dataToPostForOperation(*this);
}

} // namespace pravon
