// A Vesk write by PUT with the content type "text/xml;charset=UTF-8"; the body is the descriptor's
// dataToPutForOperation() when the descriptor is a put descriptor.
// Thread: the session's operation thread.
#pragma once

#include "devicekit/vesk/VKVeskSendDataOperation.h"

namespace pravon {

class VKVeskPutDataOperation : public VKVeskSendDataOperation {
public:
    using VKVeskSendDataOperation::VKVeskSendDataOperation;
    QString className() const override { return QStringLiteral("VKVeskPutDataOperation"); }
    std::unique_ptr<VKURLConnection> makeConnectionForURL(const QUrl &url, const QByteArray &data) override;
    Result<std::optional<VKVeskBody>> dataToSendForOperation() override;
};

} // namespace pravon
