// The write that switches direct printing on in the NetApps configuration, unless it is on already.
// Immutable; the session's queue calls it.
#pragma once

#include "netconfig/vesk/TVKNetAppsStateWriteOperationDescriptor.h"

namespace pravon {

class TVKEnableDirectPrintOperationDescriptor : public TVKNetAppsStateWriteOperationDescriptor {
public:
    static inline const QString OperationName = QStringLiteral("EnableDirectPrinting");

    TVKEnableDirectPrintOperationDescriptor();

protected:
    bool isStateSupported(const TVKVeskNetApsCapabilities &capabilities, const QString &state) const override;
    QString currentState(const TVKVeskNetApsConfiguration &configuration) const override;
    VKXMLDocumentPtr ticketForState(const TVKVeskNetApsConfiguration &configuration, const QString &state,
                                    const TVKVeskNetApsCapabilities &capabilities) const override;
};

} // namespace pravon
