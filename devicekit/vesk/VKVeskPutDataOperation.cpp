#include "devicekit/vesk/VKVeskPutDataOperation.h"

#include "devicekit/vesk/IVKPutDataVeskOperationDescriptor.h"

namespace pravon {

std::unique_ptr<VKURLConnection> VKVeskPutDataOperation::makeConnectionForURL(const QUrl &url, const QByteArray &data) {
    return VKURLConnection::connectionWithPUTRequest(url, streamProvider(), std::make_shared<VKURLConnectionConsumer>(),
                                                    data, QStringLiteral("text/xml;charset=UTF-8"));
}

Result<std::optional<VKVeskBody>> VKVeskPutDataOperation::dataToSendForOperation() {
    auto descriptor = std::dynamic_pointer_cast<IVKPutDataVeskOperationDescriptor>(operationDescriptor());
    if (!descriptor)
        return std::optional<VKVeskBody>();
    return descriptor->dataToPutForOperation(*this);
}

} // namespace pravon
