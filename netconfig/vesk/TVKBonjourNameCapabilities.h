// Capabilities documents that describe the device's Bonjour name: whether it may be changed, its
// longest length and where the name lies in the configuration document. Subclasses name the
// capability element (NetApps or IoConfig). Thread: any (a cached document is read by the
// session's queue and the main thread); keeps the element found (or that none was found) after
// the first search, under a lock.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"

#include <mutex>
#include <optional>

namespace pravon {

class TVKBonjourNameCapabilities : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    VKXMLElementPtr bonjourServiceNameElement() const;
    // The element's "access" is "readWrite" in any letter case.
    bool isBonjourNameChangeSupported() const;
    // The "length" attribute as an integer (0 when missing).
    qint64 maxBonjourNameLength() const;
    // The "elementXPath" attribute: a device-supplied query, run only over its own configuration
    // document through the kit's XML model.
    QString bonjourNameConfigurationPath() const;

protected:
    virtual QString bonjourNameElementPath() const { return {}; }

private:
    mutable std::mutex elementMutex_;
    mutable std::optional<VKXMLElementPtr> element_;
};

} // namespace pravon
