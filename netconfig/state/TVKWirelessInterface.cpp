/*
 * Wraps a Wi-Fi backend and keeps a copy of the power state and network name last read from it.
 * Operations that change the radio read it again afterwards, and a difference from the copy
 * updates the fields first and then calls the delegate. Scans and joins decide from these copies,
 * so they are as fresh as the last update call. Backend errors leave here as codes of this class's
 * own domain.
 */
#include "netconfig/state/TVKWirelessInterface.h"

#include "base/logging/TVKLog.h"
#include "platform/foundation/LogSecrets.h"
#include "platform/wifi/IWifiBackend.h"

namespace pravon {

// The constructor uses the backend without checking it, so this factory is where a null one is
// turned away.
std::shared_ptr<TVKWirelessInterface> TVKWirelessInterface::interface(std::shared_ptr<IWifiBackend> backend) {
    if (!backend || backend->interfaceName().isEmpty())
        return nullptr;
    return std::make_shared<TVKWirelessInterface>(std::move(backend));
}

// Fills the fields directly, so the delegate hears nothing about the starting state. A power state
// that cannot be read counts as off.
TVKWirelessInterface::TVKWirelessInterface(std::shared_ptr<IWifiBackend> backend) : backend_(std::move(backend)) {
    name_ = backend_->interfaceName();
    if (const std::optional<WifiAccessPoint> joined = backend_->currentNetwork(); joined && !joined->ssid.isEmpty())
        ssid_ = QString::fromUtf8(joined->ssid);
    powerOn_ = backend_->powerState().valueOr(false);
}

TVKWirelessScanRecord TVKWirelessInterface::scanRecordOfAccessPoint(const WifiAccessPoint &accessPoint) {
    TVKWirelessScanRecord record;
    record.ssid = accessPoint.ssid;
    record.BSSID = accessPoint.bssid;
    record.rssi = accessPoint.rssi;
    record.ibss = accessPoint.ibss;
    record.privacy = accessPoint.privacy;
    record.wpaKeyManagement = accessPoint.wpaKeyManagement;
    record.rsnKeyManagement = accessPoint.rsnKeyManagement;
    record.informationElements = accessPoint.informationElements;
    if (const std::optional<int> f = accessPoint.frequencyMHz) {
        if (*f >= 2400 && *f < 2500) {
            record.band = TVKWirelessScanRecord::Band::Band2GHz;
            // Channels 1 to 13 lie 5 MHz apart: 2437 gives (2437 - 2407) / 5 = 6. Channel 14
            // breaks the spacing, as the formula would give 15 for 2484.
            record.channel = *f == 2484 ? 14 : (*f - 2407) / 5;
        } else if (*f >= 4900 && *f < 5900) {
            record.band = TVKWirelessScanRecord::Band::Band5GHz;
            // For example, 5180 MHz gives (5180 - 5000) / 5 = 36.
            record.channel = (*f - 5000) / 5;
        } else {
            record.band = TVKWirelessScanRecord::Band::Other;
        }
    }
    return record;
}

// The domain is checked before the code, because an equal number from another domain would mean
// something else. Refused secrets become ErrorPassPhraseRefused.
Error TVKWirelessInterface::errorWithBackendError(const Error &error) {
    int code = ErrorFailed;
    if (error.domain == WifiBackendErrorDomain) {
        if (error.code == int(WifiErrorKind::NotPermitted))
            code = ErrorNotPermitted;
        else if (error.code == int(WifiErrorKind::TimedOut))
            code = ErrorTimedOut;
        else if (error.code == int(WifiErrorKind::SecretsRefused))
            code = ErrorPassPhraseRefused;
    }
    return Error(ErrorDomain, code, {{Error::UnderlyingErrorKey, QVariant::fromValue(error)}});
}

Error TVKWirelessInterface::errorWithCode(int code) {
    return Error(ErrorDomain, code);
}

Status TVKWirelessInterface::setPowerState(bool on) {
    const Status status = backend_->setPower(on);
    // Read again even after a failure, so that powerOn_ follows the radio and not the request.
    updatePowerState();
    if (!status)
        return errorWithBackendError(status.error());
    return Status::success();
}

Result<QList<TVKWirelessNetworkPtr>>
TVKWirelessInterface::scanForAvailableNetworksWithName(const std::optional<QString> &name) {
    if (!powerOn_)
        return errorWithCode(ErrorPoweredOff);
    const bool named = name && !name->isEmpty();
    const Result<QList<WifiAccessPoint>> scanned = backend_->scan(named ? name->toUtf8() : QByteArray());
    if (!scanned) {
        TVKLog(LogLevel::Warning, "[TVKWirelessInterface] - Scan failed: %@", scanned.error().toString());
        // The backend's own error goes to the log; the caller gets just the general code.
        return errorWithCode(ErrorFailed);
    }
    QList<TVKWirelessNetworkPtr> networks;
    for (const WifiAccessPoint &ap : scanned.value()) {
        auto network = std::make_shared<const TVKWirelessNetwork>(scanRecordOfAccessPoint(ap));
        // The backend's list is filtered again here: a named scan keeps matching names, a general
        // scan drops networks that have no name.
        const bool keep = named ? network->name().compare(*name, Qt::CaseInsensitive) == 0 : !network->name().isEmpty();
        if (keep)
            networks.append(std::move(network));
    }
    return networks;
}

Status TVKWirelessInterface::associateToNetwork(const TVKWirelessNetworkPtr &network,
                                                const std::optional<QString> &password, WifiProfileLifetime lifetime) {
    if (!network)
        return errorWithCode(ErrorNoNetwork);
    if (ssid_ && *ssid_ == network->name())
        return Status::success();
    WifiAccessPoint target;
    target.ssid = network->info().ssid;
    target.bssid = network->BSSID();
    target.privacy = network->info().privacy;
    target.wpaKeyManagement = network->info().wpaKeyManagement;
    target.rsnKeyManagement = network->info().rsnKeyManagement;
    const Status status = backend_->associate(target, password, lifetime);
    // Runs before the status is looked at, since a failed join may also have changed which network
    // is joined.
    updateConnection();
    if (!status)
        return errorWithBackendError(status.error());
    return Status::success();
}

void TVKWirelessInterface::disassociate() {
    backend_->disassociate();
    updateConnection();
}

// Returns the fresh reading. The field is set before the delegate is called, so the delegate sees
// the new value through isPowerOn().
bool TVKWirelessInterface::updatePowerState() {
    const bool power = backend_->powerState().valueOr(false);
    if (power != powerOn_) {
        powerOn_ = power;
        if (delegate_)
            delegate_->wirelessInterfaceDidChangePowerState(*this);
    }
    return power;
}

std::optional<QString> TVKWirelessInterface::updateConnection() {
    const std::optional<WifiAccessPoint> joined = backend_->currentNetwork();
    std::optional<QString> name;
    if (joined && !joined->ssid.isEmpty())
        name = QString::fromUtf8(joined->ssid);
    // Only the name is compared, so moving between access points of one network is no change.
    // Leaving a network compares a name with nullopt and does count.
    if (name != ssid_) {
        ssid_ = name;
        security_.clear();
        if (joined) {
            // The strongest security the joined network offers stands for the one in use.
            const TVKWirelessScanRecord record = scanRecordOfAccessPoint(*joined);
            // The first supported value in this order wins: a record that supports both 4 and 2
            // gets the mode name of 4.
            for (int value : {9, 7, 4, 2, 1, 0}) {
                if (record.supportsSecurity(value)) {
                    security_ = TVKWirelessNetwork::knownSecurityModes().value(value);
                    break;
                }
            }
        }
        if (delegate_)
            delegate_->wirelessInterfaceDidChangeConnection(*this);
    }
    return name;
}

std::optional<QString> TVKWirelessInterface::storedPassword(const TVKWirelessNetwork &network) const {
    // The callback holds its own reference to the backend and does not depend on this object.
    const std::optional<QString> password = network.requestKeychainForPassword(
        [backend = backend_](const QByteArray &ssid) { return backend->storedPassword(ssid); });
    // Read from the computer's store, it is a secret of the log from now on.
    if (password)
        LogSecrets::registerSecret(*password);
    return password;
}

} // namespace pravon
