/*
 * Fills in the direct printing part of the shared NetApps state write: the base's decide asks
 * these overrides whether the state is supported, what it is now and for the ticket that changes
 * it.
 */
#include "netconfig/vesk/TVKEnableDirectPrintOperationDescriptor.h"

namespace pravon {

TVKEnableDirectPrintOperationDescriptor::TVKEnableDirectPrintOperationDescriptor()
    : TVKNetAppsStateWriteOperationDescriptor(OperationName) {}

bool TVKEnableDirectPrintOperationDescriptor::isStateSupported(const TVKVeskNetApsCapabilities &capabilities,
                                                               const QString &state) const {
    // A false answer ends the decision before the current state is read.
    return capabilities.isDirectPrintStateSupported(state);
}

QString
TVKEnableDirectPrintOperationDescriptor::currentState(const TVKVeskNetApsConfiguration &configuration) const {
    return configuration.directPrintState();
}

VKXMLDocumentPtr
TVKEnableDirectPrintOperationDescriptor::ticketForState(const TVKVeskNetApsConfiguration &configuration,
                                                        const QString &state,
                                                        const TVKVeskNetApsCapabilities &capabilities) const {
    // Not called when direct printing already has the wanted state, so no ticket is built then.
    return configuration.ticketForChangeDirectPrintState(state, capabilities);
}

} // namespace pravon
