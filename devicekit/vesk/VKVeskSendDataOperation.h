// A Vesk write: the body comes from the descriptor, either one data object (sent through the
// request loop; an empty one sends nothing) or candidate bodies tried in order, each a request
// loop of its own, until the device accepts one (200 without failure, or 401). When none is
// accepted, the last candidate's answer is judged. Subclasses make the PUT or POST connection.
// Thread: the session's operation thread.
#pragma once

#include "devicekit/vesk/VKVeskAccessOperation.h"
#include "devicekit/vesk/VKVeskBody.h"

namespace pravon {

class VKVeskSendDataOperation : public VKVeskAccessOperation {
public:
    using VKVeskAccessOperation::VKVeskAccessOperation;
    QString className() const override { return QStringLiteral("VKVeskSendDataOperation"); }

    virtual std::unique_ptr<VKURLConnection> makeConnectionForURL(const QUrl &url, const QByteArray &data);
    virtual Result<std::optional<VKVeskBody>> dataToSendForOperation();

protected:
    Exchange processConnectionWithURL(const QUrl &url) override;
};

} // namespace pravon
