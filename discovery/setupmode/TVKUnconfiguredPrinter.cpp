#include "discovery/setupmode/TVKUnconfiguredPrinter.h"

#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "platform/foundation/Bundle.h"

namespace pravon {

QString TVKUnconfiguredPrinter::humanReadableName() const {
    const QString key = QStringLiteral("New Wireless Device");
    return Bundle::mainBundle().localizedString(key, key);
}

std::optional<QSet<QString>> TVKUnconfiguredPrinter::hostIPAddresses() const {
    return QSet<QString>{TVKWirelessPrinter::SetupNetworkDeviceAddress};
}

} // namespace pravon
