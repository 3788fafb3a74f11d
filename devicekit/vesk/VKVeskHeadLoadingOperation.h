// A Vesk HEAD request (the factory never makes one; available to callers that only need the
// status and header fields).
// Thread: the session's operation thread.
#pragma once

#include "devicekit/vesk/VKVeskDataLoadingOperation.h"

namespace pravon {

class VKVeskHeadLoadingOperation : public VKVeskDataLoadingOperation {
public:
    using VKVeskDataLoadingOperation::VKVeskDataLoadingOperation;
    QString className() const override { return QStringLiteral("VKVeskHeadLoadingOperation"); }
    std::unique_ptr<VKURLConnection> makeConnectionForURL(const QUrl &url) override;
};

} // namespace pravon
