// Splits the name of a device's setup network ("QZ-Setup", one of "-", ">" or "<", an optional
// two-digit serial suffix with "-" or "_", then the readable name) into its parts. Names are
// outside input (any access point may announce one); names longer than a Wi-Fi name can be
// (32 bytes) are refused. Stateless; any thread.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace pravon {

class TVKSnapjoinNetworkNameParser {
public:
    static inline const QString HumanReadableNameKey = QStringLiteral("humanReadableName");
    static inline const QString SerialNumberKey = QStringLiteral("serialNumber");
    static constexpr qsizetype kMaxNameBytes = 32;

    // "humanReadableName" (possibly empty) and, when the name carries one, "serialNumber";
    // nullopt for an empty name, a name of another form or one above kMaxNameBytes.
    static std::optional<QVariantMap> componentsForNetworkName(const QString &name);
};

} // namespace pravon
