// The write that powers the device's Wi-Fi adapter on, unless the adapters document shows it on
// already (then nothing is sent and the request succeeds). Immutable; the session's queue calls it.
#pragma once

#include "devicekit/vesk/IVKPutDataVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskBaseOperationDescriptor.h"
#include "netconfig/vesk/TVKVeskNamespaces.h"

namespace pravon {

class TVKTurnWiFiOnOperationDescriptor : public VKVeskBaseOperationDescriptor,
                                         public IVKPutDataVeskOperationDescriptor {
public:
    static inline const QString OperationName = QStringLiteral("TurnWiFiOn");

    TVKTurnWiFiOnOperationDescriptor();
    explicit TVKTurnWiFiOnOperationDescriptor(TVKVeskNamespaces namespaces);

    QStringList operationDependencies() const override { return {QStringLiteral("WirelessAdapters")}; }
    // Empty when the Wi-Fi adapter is on; its resource URI otherwise; code 5 without adapter or URI.
    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override;
    Result<std::optional<VKVeskBody>> dataToPutForOperation(VKVeskAccessOperation &operation) override;
    // The fixed body: the adapter's hardware configuration with the power on.
    QByteArray body() const;

private:
    const TVKVeskNamespaces namespaces_;
};

} // namespace pravon
