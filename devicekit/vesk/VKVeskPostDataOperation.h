// A Vesk write by POST with the content type "text/xml"; the body is the descriptor's
// dataToPostForOperation() when the descriptor is a post descriptor.
// Thread: the session's operation thread.
#pragma once

#include "devicekit/vesk/VKVeskSendDataOperation.h"

namespace pravon {

class VKVeskPostDataOperation : public VKVeskSendDataOperation {
public:
    using VKVeskSendDataOperation::VKVeskSendDataOperation;
    QString className() const override { return QStringLiteral("VKVeskPostDataOperation"); }
    std::unique_ptr<VKURLConnection> makeConnectionForURL(const QUrl &url, const QByteArray &data) override;
    Result<std::optional<VKVeskBody>> dataToSendForOperation() override;
};

} // namespace pravon
