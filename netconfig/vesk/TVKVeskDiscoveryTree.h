// The discovery tree, every Vesk device's entry document: where its resources, interfaces
// (manifests) and features live, by resource type. Result class of the engine's "DiscoveryTree"
// request; path expressions call its operations by name. Thread: that of the document.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"

namespace pravon {

class TVKVeskDiscoveryTree : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // Each answers the text found, or a null string.
    QString treePathForResourceType(const QString &resourceType) const;
    QString pathForResource(const QString &resourceType) const {
        return treePathForResourceType(resourceType);
    }
    QString manifestPathForResourceType(const QString &resourceType) const;
    QString pathForInterface(const QString &resourceType) const {
        return manifestPathForResourceType(resourceType);
    }
    QString supportedFeaturePathForResourceType(const QString &resourceType) const;
    QString productConfigurationPath() const;
    QString netAppsSecureManifestPath() const;
    QString IOManagementManifestPath() const;
    // An eSCL, a scan or a walk-up scan manifest is declared.
    bool isScanManifestDeclared() const;
};

} // namespace pravon
