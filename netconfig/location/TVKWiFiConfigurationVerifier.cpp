/*
 * Answers whether the active Wi-Fi profile uses automatic IPv4 by asking the backend first for the
 * interface, then for that interface's method; it keeps no result, so each call asks afresh.
 */
#include "netconfig/location/TVKWiFiConfigurationVerifier.h"

namespace pravon {

std::shared_ptr<TVKWiFiConfigurationVerifier> TVKWiFiConfigurationVerifier::sharedVerifier() {
    static const std::shared_ptr<TVKWiFiConfigurationVerifier> verifier = make(INetworkLocationBackend::makeDefault());
    return verifier;
}

std::shared_ptr<TVKWiFiConfigurationVerifier>
TVKWiFiConfigurationVerifier::make(std::shared_ptr<INetworkLocationBackend> backend) {
    return std::shared_ptr<TVKWiFiConfigurationVerifier>(new TVKWiFiConfigurationVerifier(std::move(backend)));
}

TVKWiFiConfigurationVerifier::TVKWiFiConfigurationVerifier(std::shared_ptr<INetworkLocationBackend> backend)
    : backend_(std::move(backend)) {}

std::optional<bool> TVKWiFiConfigurationVerifier::isCurrentWiFiConfigurationMethodIPv4DHCP() const {
    const Result<QString> interfaceName = backend_->wifiInterfaceName();
    // A failed query and a missing interface both give nullopt, which callers must not read as
    // false.
    if (!interfaceName || interfaceName.value().isEmpty())
        return std::nullopt;
    const std::optional<QString> method = backend_->ipv4Method(interfaceName.value());
    if (!method)
        return std::nullopt;
    // An exact, case-sensitive match: "auto" gives true, "manual" gives false.
    return *method == QLatin1String("auto");
}

} // namespace pravon
