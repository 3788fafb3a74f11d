// The write that renames the device's Bonjour service, in the NetApps or the IoConfig service as
// the name information says. Immutable; the session's queue calls it.
#pragma once

#include "devicekit/vesk/IVKPutDataVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskBaseOperationDescriptor.h"
#include "netconfig/vesk/TVKVeskBonjourNameInfo.h"

namespace pravon {

class TVKRenamePrinterOperationDescriptor : public VKVeskBaseOperationDescriptor,
                                            public IVKPutDataVeskOperationDescriptor {
public:
    TVKRenamePrinterOperationDescriptor(QString name, TVKVeskBonjourNameInfoPtr nameInfo);

    // DiscoveryTree and the info's capabilities and configuration requests.
    QStringList operationDependencies() const override;
    // The discovery tree's path of the info's resource type; code 2 when the info has no
    // resource type or the tree no such resource.
    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override;
    // The configuration's rename ticket; code 2 when it gives none.
    Result<std::optional<VKVeskBody>> dataToPutForOperation(VKVeskAccessOperation &operation) override;

    const QString &name() const { return name_; }
    const TVKVeskBonjourNameInfoPtr &nameInfo() const { return nameInfo_; }

private:
    const QString name_;
    const TVKVeskBonjourNameInfoPtr nameInfo_;
};

} // namespace pravon
