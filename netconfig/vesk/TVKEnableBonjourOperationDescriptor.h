// The write that switches Bonjour (mDNS) on in the NetApps configuration, unless it is on already.
// Immutable; the session's queue calls it.
#pragma once

#include "netconfig/vesk/TVKNetAppsStateWriteOperationDescriptor.h"

namespace pravon {

class TVKEnableBonjourOperationDescriptor : public TVKNetAppsStateWriteOperationDescriptor {
public:
    static inline const QString OperationName = QStringLiteral("EnableDirectBonjour");

    TVKEnableBonjourOperationDescriptor();

protected:
    bool isStateSupported(const TVKVeskNetApsCapabilities &capabilities, const QString &state) const override;
    QString currentState(const TVKVeskNetApsConfiguration &configuration) const override;
    VKXMLDocumentPtr ticketForState(const TVKVeskNetApsConfiguration &configuration, const QString &state,
                                    const TVKVeskNetApsCapabilities &capabilities) const override;
};

} // namespace pravon
