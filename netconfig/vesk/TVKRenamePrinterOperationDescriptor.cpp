#include "netconfig/vesk/TVKRenamePrinterOperationDescriptor.h"

#include "netconfig/vesk/TVKBonjourNameConfiguration.h"
#include "netconfig/vesk/TVKVeskDescriptorSupport.h"
#include "netconfig/vesk/TVKVeskDiscoveryTree.h"

namespace pravon {

TVKRenamePrinterOperationDescriptor::TVKRenamePrinterOperationDescriptor(QString name,
                                                                         TVKVeskBonjourNameInfoPtr nameInfo)
    : VKVeskBaseOperationDescriptor(name + QStringLiteral("-Rename"), nullptr, false, 20s, 1, 0s),
      name_(std::move(name)), nameInfo_(std::move(nameInfo)) {}

QStringList TVKRenamePrinterOperationDescriptor::operationDependencies() const {
    QStringList dependencies{QStringLiteral("DiscoveryTree")};
    if (nameInfo_) {
        for (const QString &request :
             {nameInfo_->capabilitiesAccessRequestName(), nameInfo_->configurationAccessRequestName()})
            if (!request.isEmpty())
                dependencies << request;
    }
    return dependencies;
}

Result<QString>
TVKRenamePrinterOperationDescriptor::URLPathForOperation(VKVeskAccessOperation &operation) const {
    if (!nameInfo_ || nameInfo_->renameOperationResourceType().isEmpty())
        return VKVeskError::make(VKVeskError::BadRequest);
    auto tree = TVKVeskDescriptorSupport::dependencyResult<TVKVeskDiscoveryTree>(
        QStringLiteral("DiscoveryTree"), operation);
    const QString path =
        tree ? tree.value()->treePathForResourceType(nameInfo_->renameOperationResourceType()) : QString();
    // A tree without the resource fails rather than finishing as if renamed.
    if (path.isEmpty())
        return VKVeskError::make(VKVeskError::BadRequest);
    return path;
}

Result<std::optional<VKVeskBody>>
TVKRenamePrinterOperationDescriptor::dataToPutForOperation(VKVeskAccessOperation &operation) {
    if (!nameInfo_ || !nameInfo_->isBonjourNameChangeSupported())
        return VKVeskError::make(VKVeskError::BadRequest);
    auto capabilities = TVKVeskDescriptorSupport::dependencyResult<TVKBonjourNameCapabilities>(
        nameInfo_->capabilitiesAccessRequestName(), operation);
    auto configuration = TVKVeskDescriptorSupport::dependencyResult<TVKBonjourNameConfiguration>(
        nameInfo_->configurationAccessRequestName(), operation);
    if (!capabilities || !configuration)
        return VKVeskError::make(VKVeskError::BadRequest);
    const auto ticket = configuration.value()->ticketForChangeBonjourName(name_, *capabilities.value());
    const QByteArray data = ticket ? ticket->XMLData() : QByteArray();
    if (data.isEmpty())
        return VKVeskError::make(VKVeskError::BadRequest);
    return std::optional<VKVeskBody>(VKVeskBody(data));
}

} // namespace pravon
