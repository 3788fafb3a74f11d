// The IoMgmt manifest: where the adapters, the Wi-Fi adapter's profiles and network list and the
// capabilities of the IoMgmt service live. Each level's resource URI is glued to the level above.
// Result class of "IoManagementManifest". Thread: any (a cached document is read by the session's
// queue and the main thread); owns the kept base path, kept under a lock.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"

#include <QStringList>
#include <mutex>

namespace pravon {

class TVKVeskIOManagementManifest : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // The manifest's base resource path, kept after the first answer that is not null.
    QString basePath() const;
    // basePath followed by the resource URI of each level, in order; null when a level is missing.
    QString pathForComponents(const QStringList &resourceTypes) const;
    QString adaptersPath() const;
    QString wirelessNetworksPath() const;
    QString activeWirelessProfilePath() const;
    QString capabilitiesPath() const;
    // The active profile accepts PUT.
    bool isWirelessConfigurationSupported() const;
    // The path of one network of the list, with "{SSID}" replaced by the percent-escaped name.
    QString pathForWirelessNetworkWithName(const QString &name) const;

protected:
    // The expression that finds a resource node of a type (with %1 for the type's literal).
    virtual QString resourceNodeExpression() const;

private:
    mutable std::mutex basePathMutex_;
    mutable QString basePath_;
};

} // namespace pravon
