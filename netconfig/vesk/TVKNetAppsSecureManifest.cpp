/*
 * Finds the paths of the secure configuration and capabilities by giving the inherited path lookup
 * a resource type name each, along with an expression for the resource nodes.
 */
#include "netconfig/vesk/TVKNetAppsSecureManifest.h"

namespace pravon {

const VKClass &TVKNetAppsSecureManifest::staticClass() {
    using T = TVKNetAppsSecureManifest;
    static VKClass cls(QStringLiteral("TVKNetAppsSecureManifest"),
                       &TVKVeskIOManagementManifest::staticClass());
    // Makes the three path getters available by name; basePath is inherited, not declared in this
    // class.
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<T>())
            .addMethod(QStringLiteral("basePath"), &T::basePath)
            .addMethod(QStringLiteral("secureConfigurationPath"), &T::secureConfigurationPath)
            .addMethod(QStringLiteral("secureCapabilitiesPath"), &T::secureCapabilitiesPath)
            .registered();
    return done;
}

QString TVKNetAppsSecureManifest::resourceNodeExpression() const {
    // The condition tests the ResourceType child, so the closing "/.." steps back up to the
    // ResourceNode that holds it. The %1 is returned unfilled.
    return QStringLiteral(
        "map:ResourceMap/map:ResourceNode/map:ResourceType[nasdyn:NetAppsSecureResourceType=%1]/..");
}

QString TVKNetAppsSecureManifest::secureConfigurationPath() const {
    return pathForComponents({QStringLiteral("NetAppsSecureDyn")});
}

QString TVKNetAppsSecureManifest::secureCapabilitiesPath() const {
    return pathForComponents({QStringLiteral("NetAppsSecureCap")});
}

} // namespace pravon
