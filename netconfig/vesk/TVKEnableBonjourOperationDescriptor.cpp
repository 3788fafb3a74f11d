/*
 * Fills in the Bonjour part of the shared NetApps state write: the base's decide calls these three
 * overrides for support, current state and ticket, and passes in the state it wants.
 */
#include "netconfig/vesk/TVKEnableBonjourOperationDescriptor.h"

namespace pravon {

TVKEnableBonjourOperationDescriptor::TVKEnableBonjourOperationDescriptor()
    : TVKNetAppsStateWriteOperationDescriptor(OperationName) {}

bool TVKEnableBonjourOperationDescriptor::isStateSupported(const TVKVeskNetApsCapabilities &capabilities,
                                                           const QString &state) const {
    return capabilities.isBounjourEnablingStateSupported(state);
}

QString
TVKEnableBonjourOperationDescriptor::currentState(const TVKVeskNetApsConfiguration &configuration) const {
    // The base compares this text exactly with the wanted state to see whether a write is needed.
    return configuration.bonjourEnabledState();
}

VKXMLDocumentPtr
TVKEnableBonjourOperationDescriptor::ticketForState(const TVKVeskNetApsConfiguration &configuration,
                                                    const QString &state,
                                                    const TVKVeskNetApsCapabilities &capabilities) const {
    // Reached only after the state was found supported and different from the current one.
    return configuration.ticketForChangeBonjourState(state, capabilities);
}

} // namespace pravon
