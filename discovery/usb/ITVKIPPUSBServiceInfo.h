// What a USB printer knows of its device's IPP-over-USB service: the service's name and type,
// the device UUID and the scan, fax and eSCL flags (each none when not known).
// Read-only values; any thread.
#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace pravon {

class ITVKIPPUSBServiceInfo {
public:
    virtual ~ITVKIPPUSBServiceInfo() = default;
    virtual QString serviceName() const = 0;
    virtual QString serviceType() const = 0;
    virtual QString deviceUUIDString() const = 0;
    virtual std::optional<bool> isScanCapable() const = 0;
    virtual std::optional<bool> isAirFaxCapable() const = 0;
    virtual std::optional<bool> isESCLSupported() const = 0;
};

using ITVKIPPUSBServiceInfoRef = std::shared_ptr<const ITVKIPPUSBServiceInfo>;

} // namespace pravon
