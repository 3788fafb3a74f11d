#include "netconfig/vesk/TVKNetworkAssociationOperationDescriptor.h"

#include "base/logging/TVKLog.h"
#include "netconfig/vesk/TVKVeskDescriptorSupport.h"
#include "netconfig/vesk/TVKVeskIOManagementCapabilities.h"
#include "netconfig/vesk/TVKVeskIOManagementManifest.h"
#include "netconfig/vesk/TVKVeskWirelessProfile.h"
#include "netconfig/wifi/TVKWPAPassphraseFormatter.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"

namespace pravon {

namespace {

QString nameFor(const TVKVeskWirelessNetworkPtr &network) {
    return (network ? network->SSID() : QString()) + QStringLiteral("-NetworkAssociation");
}

Error badRequest(const QString &requestName, const QString &description = QString()) {
    Error error = VKVeskError::make(VKVeskError::BadRequest, requestName);
    if (!description.isEmpty())
        error.userInfo.insert(Error::LocalizedDescriptionKey, description);
    return error;
}

} // namespace

TVKNetworkAssociationOperationDescriptor::TVKNetworkAssociationOperationDescriptor(
    TVKVeskWirelessNetworkPtr network, QVariantMap authenticationInfo)
    : VKVeskBaseOperationDescriptor(nameFor(network), nullptr, false, 120s, 1, 0s),
      targetNetwork_(std::move(network)), authenticationInfo_(std::move(authenticationInfo)) {}

QStringList TVKNetworkAssociationOperationDescriptor::operationDependencies() const {
    return {QStringLiteral("IoManagementManifest"), QStringLiteral("ActiveWirelessProfile"),
            QStringLiteral("IoManagementCapabilities"), QStringLiteral("TurnWiFiOn")};
}

Result<QString>
TVKNetworkAssociationOperationDescriptor::URLPathForOperation(VKVeskAccessOperation &operation) const {
    auto manifest = TVKVeskDescriptorSupport::dependencyResult<TVKVeskIOManagementManifest>(
        QStringLiteral("IoManagementManifest"), operation);
    const QString path = manifest ? manifest.value()->activeWirelessProfilePath() : QString();
    if (path.isEmpty())
        return VKVeskError::make(VKVeskError::BadRequest);
    if (!TVKVeskDescriptorSupport::isPathOnBaseURL(operation.baseURL(), path)) {
        TVKLog(LogLevel::Error, "[Vesk] - The profile path %@ leaves the device's address %@; nothing is sent", path,
               operation.baseURL().toString());
        return badRequest(operationName(),
                          QStringLiteral("The device named a profile address outside itself."));
    }
    return path;
}

Result<std::optional<VKVeskBody>>
TVKNetworkAssociationOperationDescriptor::dataToPutForOperation(VKVeskAccessOperation &operation) {
    auto profile = TVKVeskDescriptorSupport::dependencyResult<TVKVeskWirelessProfile>(
        QStringLiteral("ActiveWirelessProfile"), operation);
    if (!profile)
        return profile.error();
    auto capabilities = TVKVeskDescriptorSupport::dependencyResult<TVKVeskIOManagementCapabilities>(
        QStringLiteral("IoManagementCapabilities"), operation);
    if (!capabilities)
        return capabilities.error();
    if (!targetNetwork_)
        return badRequest(operationName());
    if (targetNetwork_->isWPANetwork()) {
        const auto passPhrase =
            TVKWirelessAuthenticationInfo::com_qz_tarvik_WPAPassPhrase(authenticationInfo_);
        if (passPhrase && TVKWPAPassphraseFormatter::isRawKey(*passPhrase))
            return badRequest(operationName(), TVKWPAPassphraseFormatter::rawKeyRefusal());
    }
    const auto tickets =
        profile.value()->profilesForNetwork(*targetNetwork_, authenticationInfo_, *capabilities.value());
    QList<QByteArray> bodies;
    for (const auto &ticket : tickets.value_or(TVKVeskProfileTicketList()))
        if (const QByteArray data = ticket->XMLData(); !data.isEmpty())
            bodies.append(data);
    if (bodies.isEmpty())
        return badRequest(QString());
    return std::optional<VKVeskBody>(VKVeskBody(bodies));
}

} // namespace pravon
