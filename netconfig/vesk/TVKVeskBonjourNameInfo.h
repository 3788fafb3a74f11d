// Where a device keeps its Bonjour name (the NetApps or the IoConfig service), so that reading
// and renaming address the same resource. Immutable value; any thread.
#pragma once

#include "netconfig/vesk/TVKBonjourNameCapabilities.h"

#include <memory>

namespace pravon {

class TVKVeskBonjourNameInfo {
public:
    // From the capabilities (or none): length and path; the request names and resource type of
    // the capabilities' flavour when they allow a change.
    explicit TVKVeskBonjourNameInfo(const TVKBonjourNameCapabilities *capabilities);

    qint64 maxBonjourNameLength() const { return maxBonjourNameLength_; }
    const QString &bonjourNameConfigurationPath() const { return bonjourNameConfigurationPath_; }
    const QString &configurationAccessRequestName() const { return configurationAccessRequestName_; }
    const QString &capabilitiesAccessRequestName() const { return capabilitiesAccessRequestName_; }
    const QString &renameOperationResourceType() const { return renameOperationResourceType_; }
    bool isBonjourNameChangeSupported() const { return !configurationAccessRequestName_.isEmpty(); }

private:
    qint64 maxBonjourNameLength_ = 0;
    QString bonjourNameConfigurationPath_;
    QString configurationAccessRequestName_;
    QString capabilitiesAccessRequestName_;
    QString renameOperationResourceType_;
};

using TVKVeskBonjourNameInfoPtr = std::shared_ptr<const TVKVeskBonjourNameInfo>;

} // namespace pravon
