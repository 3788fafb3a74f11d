/*
 * Builds the three vendor namespace URIs from a web host, which is either given or read from the
 * user defaults.
 */
#include "discovery/wsd/TVKWSDiscoveryNamespaces.h"

#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>

namespace pravon {

TVKWSDiscoveryNamespaces TVKWSDiscoveryNamespaces::withVendorWebHost(const QString &webHost) {
    const QString base = QStringLiteral("http://") + webHost;
    // Aggregate initialisation: the order must match the fields vendorExtension, deviceID and
    // dictionary.
    return {base + QStringLiteral("/schemas/imaging/con/discovery/2006/09/19"),
            base + QStringLiteral("/schemas/imaging/con/pwg/sm/1.0"),
            base + QStringLiteral("/schemas/imaging/con/dictionaries/1.0")};
}

TVKWSDiscoveryNamespaces TVKWSDiscoveryNamespaces::current() {
    QString host;
    if (QCoreApplication::instance())
        host = UserDefaults::standard().stringForKey(VendorWebHostSettingKey).trimmed();
    // A setting of blanks only is empty after trimming and also gives the default.
    return withVendorWebHost(host.isEmpty() ? DefaultVendorWebHost : host);
}

} // namespace pravon
