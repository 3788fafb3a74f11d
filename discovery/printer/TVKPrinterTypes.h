// The shared values of the printer protocol: location types, queue types, printing-protocol
// keys with their URL schemes, queue-match results, the setup-warning keys and the
// representation orders. Constants only; any thread.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <utility>

namespace pravon {

// A printer answers exactly one; callers compare for equality.
enum TVKPrinterLocationType : std::uint64_t {
    TVKPrinterLocationTypeUSB = 1,
    TVKPrinterLocationTypeWiFiSetupMode = 2,
    TVKPrinterLocationTypeBonjour = 4,
    TVKPrinterLocationTypeManual = 8,
    TVKPrinterLocationTypeWSDiscovery = 16,
};

// The argument of printSystemURLForQueueType.
enum TVKQueueType : std::int64_t {
    TVKQueueTypeMakersDriver = 0,
    TVKQueueTypeAirPrint = 1,
    TVKQueueTypeAirPrintFax = 2,
    TVKQueueTypeSharedQueue = 3,
    TVKQueueTypeScannerOnly = 4,
};

// What a queue-matching block answers for one print queue.
enum TVKQueueMatchResult : int {
    TVKQueueMatchNone = 0,             // not a queue of this device
    TVKQueueMatchSameModel = 1,        // a queue for the same model, maybe of another device
    TVKQueueMatchThisDevice = 2,       // a queue of this device
    TVKQueueMatchThisDeviceRedo = 3,   // a queue of this device that must be set up again
};

namespace TVKPrintingProtocol {
inline const QString IPP = QStringLiteral("KytoPrintingProtocolIPP");
inline const QString Socket = QStringLiteral("KytoPrintingProtocolSocket");
inline const QString LPD = QStringLiteral("KytoPrintingProtocolLPD");
// The keys with their URL schemes, in the order in which a printer tests them.
inline QList<std::pair<QString, QString>> keysAndSchemes() {
    return {{IPP, QStringLiteral("ipp")}, {Socket, QStringLiteral("socket")}, {LPD, QStringLiteral("lpd")}};
}
} // namespace TVKPrintingProtocol

inline const QString TVKSetupWarningTitleKey = QStringLiteral("TVKSetupWarningTitleKey");
inline const QString TVKSetupWarningDescriptionKey = QStringLiteral("TVKSetupWarningDescriptionKey");

namespace TVKRepresentationOrder {
inline constexpr std::int64_t SetupMode = 0;   // Wi-Fi setup mode and the placeholder tile
inline constexpr std::int64_t Local = 1;       // USB and typed-address devices
inline constexpr std::int64_t Network = 2;     // network devices
inline constexpr std::int64_t Last = 9223372036854775807LL; // the device list's progress tile
} // namespace TVKRepresentationOrder

} // namespace pravon
