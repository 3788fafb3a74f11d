// A Vesk GET: the body is collected for the result class.
// Thread: the session's operation thread.
#pragma once

#include "devicekit/vesk/VKVeskAccessOperation.h"

namespace pravon {

class VKVeskDataLoadingOperation : public VKVeskAccessOperation {
public:
    using VKVeskAccessOperation::VKVeskAccessOperation;
    QString className() const override { return QStringLiteral("VKVeskDataLoadingOperation"); }
    virtual std::unique_ptr<VKURLConnection> makeConnectionForURL(const QUrl &url);

protected:
    Exchange processConnectionWithURL(const QUrl &url) override;
};

} // namespace pravon
