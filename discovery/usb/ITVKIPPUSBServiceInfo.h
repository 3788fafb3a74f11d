// What a USB printer knows of its device's IPP-over-USB service: the service's name and type,
// the device UUID, the scan, fax and eSCL flags (each none when not known) and the loopback URI
// the print server reaches the device at.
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
    // "ipp://localhost:<port>/<resource path>": where the IPP-over-USB daemon serves the device on
    // loopback, the device URI of its print queue; empty when the port is not known.
    virtual QString loopbackURI() const = 0;
};

using ITVKIPPUSBServiceInfoRef = std::shared_ptr<const ITVKIPPUSBServiceInfo>;

} // namespace pravon
