// The secure NetApps capabilities ("NetAppsSecureCapabilities"): the automatic-wireless states
// the device lets be written. Thread: that of the document.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"

#include <QStringList>
#include <optional>

namespace pravon {

class TVKNetAppsSecureCapabilities : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // The non-empty nascap:State texts of nascap:AutoWirelessConfigSupport/nascap:StateSupport
    // when its "access" is "readWrite" in any letter case; nullopt otherwise or when none.
    std::optional<QStringList> supportedAutoWirelessConfigStates() const;
};

} // namespace pravon
