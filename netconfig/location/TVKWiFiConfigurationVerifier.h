// Whether the computer's Wi-Fi interface gets its IPv4 address by DHCP: the IPv4 method of the
// connection profile active on it. The setup-mode road asks this before it joins a device's
// setup network, to know whether it needs the temporary location.
//
// Threads: any; the question blocks for the network service's answer. Owns: its backend.
#pragma once

#include "platform/netlocation/INetworkLocationBackend.h"

#include <memory>
#include <optional>

namespace pravon {

class TVKWiFiConfigurationVerifier {
public:
    // The one verifier over the machine's network service, made on first use (thread-safe).
    static std::shared_ptr<TVKWiFiConfigurationVerifier> sharedVerifier();
    static std::shared_ptr<TVKWiFiConfigurationVerifier> make(std::shared_ptr<INetworkLocationBackend> backend);

    // true when the active Wi-Fi profile's IPv4 method is automatic (DHCP), false for any other
    // method, nullopt when there is no Wi-Fi interface, no active profile on it, or no answer.
    std::optional<bool> isCurrentWiFiConfigurationMethodIPv4DHCP() const;

private:
    explicit TVKWiFiConfigurationVerifier(std::shared_ptr<INetworkLocationBackend> backend);

    const std::shared_ptr<INetworkLocationBackend> backend_;
};

} // namespace pravon
