// What one WS-Discovery ProbeMatch with the maker's vendor extension says about a device: its
// UUID, addresses, host name, model, description and whether it prints or scans. Archivable
// under its class name. A plain value object; one thread at a time.
#pragma once

#include "platform/foundation/Coding.h"

#include <QSet>
#include <QString>
#include <memory>

namespace pravon {

class KeyedUnarchiver;

class TVKWSDiscoveryResponseInfo : public ICoding {
public:
    static inline const QString ClassName = QStringLiteral("TVKWSDiscoveryResponseInfo");

    QString deviceUUID; // lower case, without "urn:" and "uuid:"
    QSet<QString> IPv4Addresses;
    QSet<QString> IPv6Addresses; // lower case
    QString hostName;
    QString modelName;
    QString deviceDescription;
    bool printCapable = false;
    bool scanCapable = false;

    bool isPrintCapable() const { return printCapable; }
    bool isScanCapable() const { return scanCapable; }
    // A UUID, a model name and at least one address.
    bool isValid() const;

    QString className() const override { return ClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<TVKWSDiscoveryResponseInfo> decode(KeyedUnarchiver &coder);
    // Registers the archivable classes of WS-Discovery (call once at start-up and in tests).
    static void registerCodingClasses();
};

} // namespace pravon
