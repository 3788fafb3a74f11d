// The secure NetApps configuration ("AppsSecureConfiguration"): the automatic wireless
// connection state and the ticket that changes it. Thread: that of the document.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"
#include "netconfig/vesk/TVKNetAppsSecureCapabilities.h"

namespace pravon {

class TVKNetAppsSecureConfiguration : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // The text of "nasdyn:AutoWirelessConfig/nasdyn:State".
    QString autoWirelessConfigState() const;
    // For a non-empty state the capabilities list: the document reduced to the state, set to it.
    VKXMLDocumentPtr
    ticketForChangeAutoWirelessConfigState(const QString &state,
                                           const TVKNetAppsSecureCapabilities &capabilities) const;
};

} // namespace pravon
