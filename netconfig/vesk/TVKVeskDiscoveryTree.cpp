#include "netconfig/vesk/TVKVeskDiscoveryTree.h"

#include "netconfig/vesk/TVKVeskXPath.h"

namespace pravon {

const VKClass &TVKVeskDiscoveryTree::staticClass() {
    using T = TVKVeskDiscoveryTree;
    static VKClass cls(QStringLiteral("TVKVeskDiscoveryTree"), &VKXMLDocument::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<T>())
            .addMethod(QStringLiteral("treePathForResourceType:"), &T::treePathForResourceType)
            .addMethod(QStringLiteral("pathForResource:"), &T::pathForResource)
            .addMethod(QStringLiteral("manifestPathForResourceType:"), &T::manifestPathForResourceType)
            .addMethod(QStringLiteral("pathForInterface:"), &T::pathForInterface)
            .addMethod(QStringLiteral("supportedFeaturePathForResourceType:"),
                       &T::supportedFeaturePathForResourceType)
            .addMethod(QStringLiteral("productConfigurationPath"), &T::productConfigurationPath)
            .addMethod(QStringLiteral("netAppsSecureManifestPath"), &T::netAppsSecureManifestPath)
            .addMethod(QStringLiteral("IOManagementManifestPath"), &T::IOManagementManifestPath)
            .registered();
    return done;
}

QString TVKVeskDiscoveryTree::treePathForResourceType(const QString &resourceType) const {
    return TVKVeskXPath::textAt(
        *this, TVKVeskXPath::withLiteral(
                   QStringLiteral("vesk:SupportedTree[dd:ResourceType=%1]/dd:ResourceURI"), resourceType));
}

QString TVKVeskDiscoveryTree::manifestPathForResourceType(const QString &resourceType) const {
    return TVKVeskXPath::textAt(
        *this, TVKVeskXPath::withLiteral(
                   QStringLiteral("vesk:SupportedIfc[dd:ResourceType=%1]/vesk:ManifestURI"), resourceType));
}

QString TVKVeskDiscoveryTree::supportedFeaturePathForResourceType(const QString &resourceType) const {
    return TVKVeskXPath::textAt(
        *this, TVKVeskXPath::withLiteral(
                   QStringLiteral("vesk:SupportedFeature[dd:ResourceType=%1]/dd:ResourceURI"), resourceType));
}

QString TVKVeskDiscoveryTree::productConfigurationPath() const {
    return treePathForResourceType(QStringLiteral("vesk:qzVeskProductConfigDyn"));
}

QString TVKVeskDiscoveryTree::netAppsSecureManifestPath() const {
    return manifestPathForResourceType(QStringLiteral("vesk:qzVeskNetAppsSecureManifest"));
}

QString TVKVeskDiscoveryTree::IOManagementManifestPath() const {
    return manifestPathForResourceType(QStringLiteral("vesk:qzVeskIoMgmt"));
}

bool TVKVeskDiscoveryTree::isScanManifestDeclared() const {
    for (const char *type : {"eSCL:eSclManifest", "vesk:qzCnxScan", "vesk:qzVeskWalkupScanManifest"})
        if (!pathForInterface(QString::fromLatin1(type)).isNull())
            return true;
    return false;
}

} // namespace pravon
