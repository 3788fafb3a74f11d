/*
 * Supplies the placeholder's localized name and its host address, which is the same fixed setup
 * address that TVKWirelessPrinter uses.
 */
#include "discovery/setupmode/TVKUnconfiguredPrinter.h"

#include "base/core/TVKLocalized.h"
#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "platform/foundation/Bundle.h"

namespace pravon {

QString TVKUnconfiguredPrinter::humanReadableName() const {
    return localized(QStringLiteral("New Wireless Device"));
}

std::optional<QSet<QString>> TVKUnconfiguredPrinter::hostIPAddresses() const {
    return QSet<QString>{TVKWirelessPrinter::SetupNetworkDeviceAddress};
}

} // namespace pravon
