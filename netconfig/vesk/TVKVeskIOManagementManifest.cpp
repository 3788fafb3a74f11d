/*
 * Works out the resource paths of the management service from its manifest document. Most paths
 * come from pathForComponents, which walks down nested resource nodes by type, collects each
 * node's link and puts the base path in front. The capabilities path and the check for wireless
 * configuration use a single expression each instead. The base path is the only state kept, and a
 * mutex guards it.
 */
#include "netconfig/vesk/TVKVeskIOManagementManifest.h"

#include "netconfig/vesk/TVKVeskXPath.h"

#include <QUrl>

namespace pravon {

const VKClass &TVKVeskIOManagementManifest::staticClass() {
    using T = TVKVeskIOManagementManifest;
    static VKClass cls(QStringLiteral("TVKVeskIOManagementManifest"), &VKXMLDocument::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<T>())
            .addMethod(QStringLiteral("basePath"), &T::basePath)
            .addMethod(QStringLiteral("adaptersPath"), &T::adaptersPath)
            .addMethod(QStringLiteral("wirelessNetworksPath"), &T::wirelessNetworksPath)
            .addMethod(QStringLiteral("activeWirelessProfilePath"), &T::activeWirelessProfilePath)
            .addMethod(QStringLiteral("capabilitiesPath"), &T::capabilitiesPath)
            .addMethod(QStringLiteral("pathForWirelessNetworkWithName:"), &T::pathForWirelessNetworkWithName)
            .registered();
    return done;
}

QString TVKVeskIOManagementManifest::basePath() const {
    // The lock covers both the lookup and the copy returned. The mutex is not recursive, so code
    // holding it must not call basePath again. A null result is not kept, and the next call looks
    // it up again.
    std::lock_guard lock(basePathMutex_);
    if (basePath_.isNull())
        basePath_ =
            TVKVeskXPath::textAt(*this, QStringLiteral("map:ResourceMap/map:ResourceLink/dd:ResourceURI"));
    return basePath_;
}

// The trailing "/.." steps from the matched type element back to its resource node, which holds
// the link and the child nodes.
QString TVKVeskIOManagementManifest::resourceNodeExpression() const {
    return QStringLiteral("map:ResourceMap/map:ResourceNode/map:ResourceType[io:IoMgmtResourceType=%1]/..");
}

// Each type is searched for from the node found for the previous one, so the list must follow the
// nesting. Links are joined as they stand, with no slash added: base "/m" with links "/a" and "/b"
// gives "/m/a/b". An empty list gives the base path alone.
QString TVKVeskIOManagementManifest::pathForComponents(const QStringList &resourceTypes) const {
    VKXMLNodePtr current = rootElement();
    if (!current)
        return {};
    QString path(QLatin1String(""));
    for (const QString &type : resourceTypes) {
        const QString expression = TVKVeskXPath::withLiteral(resourceNodeExpression(), type);
        const VKXMLNodePtr node = expression.isNull() ? nullptr : current->nodeForXPath(expression);
        const VKXMLNodePtr link =
            node ? node->nodeForXPath(QStringLiteral("map:ResourceLink/dd:ResourceURI")) : nullptr;
        if (!link)
            return {};
        path += link->stringValue();
        // Moves the search down one level; otherwise the next type would be looked for at the root
        // again.
        current = node;
    }
    const QString base = basePath();
    return base.isNull() ? QString() : base + path;
}

QString TVKVeskIOManagementManifest::adaptersPath() const {
    return pathForComponents({QStringLiteral("Adapters")});
}

QString TVKVeskIOManagementManifest::wirelessNetworksPath() const {
    return pathForComponents(
        {QStringLiteral("Adapters"), QStringLiteral("WifiAdapter"), QStringLiteral("WifiNetworks")});
}

QString TVKVeskIOManagementManifest::activeWirelessProfilePath() const {
    return pathForComponents({QStringLiteral("Adapters"), QStringLiteral("WifiAdapter"),
                              QStringLiteral("Profiles"), QStringLiteral("ActiveProfile")});
}

QString TVKVeskIOManagementManifest::capabilitiesPath() const {
    const QString link = TVKVeskXPath::textAt(
        *this, QStringLiteral(
                   "map:ResourceMap/map:ResourceNode/map:ResourceType[io:IoMgmtResourceType='IoMgmtCap']/../"
                   "map:ResourceLink/dd:ResourceURI"));
    if (link.isNull())
        return {};
    // Unlike pathForComponents, a missing base is no failure here: the link is returned alone.
    const QString base = basePath();
    if (base.isEmpty())
        return link;
    // Joins with exactly one slash at the seam: "/m/" and "/c" give "/m/c", and so do "/m" and
    // "c".
    if (base.endsWith(QLatin1Char('/')) || link.startsWith(QLatin1Char('/')))
        return base.endsWith(QLatin1Char('/')) && link.startsWith(QLatin1Char('/')) ? base + link.mid(1)
                                                                                    : base + link;
    return base + QLatin1Char('/') + link;
}

bool TVKVeskIOManagementManifest::isWirelessConfigurationSupported() const {
    // One level of the expression, ending in "/../" so that the next level continues from the
    // matched node. Four of them chained require the types to be nested in this order.
    const QString level =
        QStringLiteral("map:ResourceMap/map:ResourceNode/map:ResourceType[io:IoMgmtResourceType='%1']/../");
    const QString expression =
        level.arg(QStringLiteral("Adapters")) + level.arg(QStringLiteral("WifiAdapter")) +
        level.arg(QStringLiteral("Profiles")) + level.arg(QStringLiteral("ActiveProfile")) +
        QStringLiteral("map:Methods/map:Method/map:Verb[text()='Put']");
    return TVKVeskXPath::nodeAt(*this, expression) != nullptr;
}

QString TVKVeskIOManagementManifest::pathForWirelessNetworkWithName(const QString &name) const {
    // The type is named twice because the template for a single network sits in a node of the same
    // type inside the list's node.
    QString path = pathForComponents({QStringLiteral("Adapters"), QStringLiteral("WifiAdapter"),
                                      QStringLiteral("WifiNetworks"), QStringLiteral("WifiNetworks")});
    if (path.isNull())
        return {};
    // Escaping leaves only ASCII, so the Latin-1 conversion loses nothing. "My Net" becomes
    // "My%20Net", and a slash becomes "%2F" and cannot split the path.
    return path.replace(QStringLiteral("{SSID}"), QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

} // namespace pravon
