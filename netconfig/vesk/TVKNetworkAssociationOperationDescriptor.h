// The write that joins the device to a Wi-Fi network: the active wireless profile, offered as
// candidate tickets in turn until the device accepts one. The path comes from the device's IoMgmt
// manifest and is used only when it stays on the device's own base URL, so that no document
// can send the pass phrase to another host or over another scheme. Immutable; the session's
// queue calls it. The authentication information is a secret: never logged.
#pragma once

#include "devicekit/vesk/IVKPutDataVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskBaseOperationDescriptor.h"
#include "netconfig/wifi/TVKVeskWirelessNetwork.h"

#include <QVariantMap>

namespace pravon {

class TVKNetworkAssociationOperationDescriptor : public VKVeskBaseOperationDescriptor,
                                                 public IVKPutDataVeskOperationDescriptor {
public:
    TVKNetworkAssociationOperationDescriptor(TVKVeskWirelessNetworkPtr network,
                                             QVariantMap authenticationInfo);

    // IoManagementManifest, ActiveWirelessProfile, IoManagementCapabilities, TurnWiFiOn.
    QStringList operationDependencies() const override;
    // The manifest's active-profile path; code 2 when there is none or when it leaves the
    // operation's base URL.
    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override;
    // The candidate tickets in order; the profile's or capabilities' own error when either is
    // missing; code 2 when no ticket can be made or the pass phrase is a raw 64-digit key.
    Result<std::optional<VKVeskBody>> dataToPutForOperation(VKVeskAccessOperation &operation) override;

    const TVKVeskWirelessNetworkPtr &targetNetwork() const { return targetNetwork_; }
    const QVariantMap &authenticationInfo() const { return authenticationInfo_; }

private:
    const TVKVeskWirelessNetworkPtr targetNetwork_;
    const QVariantMap authenticationInfo_;
};

} // namespace pravon
