// The snapshot through which a Bonjour service object sees its DNS-SD service: live while the
// program runs (TVKLiveNetServiceInfo, read from the NetService at every call) or restored from
// a keyed archive (TVKRestoredNetServiceInfo, fixed values). Archiving either writes the same
// eight keys; decoding always gives a restored snapshot.
//
// Threads: a live snapshot on its service's thread; a restored one anywhere. Owns: see the
// subclasses.
#pragma once

#include "discovery/bonjour/TVKSoftwareComponentInfo.h"
#include "platform/dnssd/NetService.h"
#include "platform/foundation/Coding.h"

#include <QSet>
#include <QString>
#include <memory>

namespace pravon {

class KeyedUnarchiver;

class TVKNetServiceInfo : public ICoding {
public:
    // The archived class names (a live snapshot is archived under its own name too); both
    // decode as a restored snapshot.
    static inline const QString LiveClassName = QStringLiteral("TVKLiveNetServiceInfo");
    static inline const QString RestoredClassName = QStringLiteral("TVKRestoredNetServiceInfo");
    static QSet<QString> codingClassNames() { return {LiveClassName, RestoredClassName}; }

    // A live snapshot over the service; null for null.
    static std::shared_ptr<TVKNetServiceInfo> serviceInfoWithNetService(const std::shared_ptr<NetService> &service);
    // A restored snapshot from the archive's fields.
    static std::shared_ptr<TVKNetServiceInfo> serviceInfoWithCoder(KeyedUnarchiver &coder);
    static std::shared_ptr<TVKNetServiceInfo> decode(KeyedUnarchiver &coder) { return serviceInfoWithCoder(coder); }
    // Registers both class names for decoding (idempotent; any thread).
    static void registerForCoding();

    // The TXT record, every value as text.
    virtual TVKDiscoveryInfo bonjourDiscoveryInfo() const = 0;
    virtual QString name() const = 0;
    virtual QString type() const = 0;
    // Name, ".", type and domain joined.
    virtual QString identifier() const = 0;
    virtual QString hostName() const = 0;
    // -1 while unresolved.
    virtual qint64 port() const = 0;
    virtual QSet<QString> hostIPAddresses() const = 0;
    // Null when none fits.
    virtual QString preferredHostIPAddress() const = 0;

    // The eight keys, from the properties above.
    void encodeWithCoder(KeyedArchiver &coder) const override;
};

} // namespace pravon
