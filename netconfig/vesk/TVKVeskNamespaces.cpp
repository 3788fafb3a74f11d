/*
 * Builds the set of XML namespaces used for the service, placing a configurable host in front of
 * fixed schema paths. The sample namespace is passed through whole.
 */
#include "netconfig/vesk/TVKVeskNamespaces.h"

#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>

namespace pravon {

TVKVeskNamespaces TVKVeskNamespaces::withSchemaHost(const QString &host, const QString &sampleNamespace) {
    const QString base = QStringLiteral("http://") + host;
    // The values are matched by position, so their order must follow the declaration.
    return {base + QStringLiteral("/schemas/imaging/con/dictionaries/1.0/"),
            base + QStringLiteral("/schemas/imaging/con/vesk/iomgmt/2008/11/30"),
            base + QStringLiteral("/schemas/imaging/con/vesk/resourcemap/2009/01/27"),
            base + QStringLiteral("/schemas/imaging/con/wifi/2009/06/26"), sampleNamespace};
}

TVKVeskNamespaces TVKVeskNamespaces::current() {
    QString host, sample;
    // Settings are read only once an application object exists; before that, and for blank
    // settings, the defaults apply.
    if (QCoreApplication::instance()) {
        host = UserDefaults::standard().stringForKey(SchemaHostSettingKey).trimmed();
        sample = UserDefaults::standard().stringForKey(SampleNamespaceSettingKey).trimmed();
    }
    return withSchemaHost(host.isEmpty() ? DefaultSchemaHost : host,
                          sample.isEmpty() ? DefaultSampleNamespace : sample);
}

} // namespace pravon
