// The NetApps configuration ("NetApsConfiguration"): the Bonjour name, the mDNS state and the
// direct-print state, with the tickets that change them. Thread: that of the document.
#pragma once

#include "netconfig/vesk/TVKBonjourNameConfiguration.h"
#include "netconfig/vesk/TVKVeskNetApsCapabilities.h"

namespace pravon {

class TVKVeskNetApsConfiguration : public TVKBonjourNameConfiguration {
    VK_DECLARE_CLASS()
public:
    // The text of "nadyn:DNSSDConfig/dd:MDNSSupport".
    QString bonjourEnabledState() const;
    VKXMLDocumentPtr ticketForChangeBonjourState(const QString &state,
                                                 const TVKVeskNetApsCapabilities &capabilities) const;
    // The text of the root's DirectPrint child.
    QString directPrintState() const;
    VKXMLDocumentPtr ticketForChangeDirectPrintState(const QString &state,
                                                     const TVKVeskNetApsCapabilities &capabilities) const;
};

} // namespace pravon
