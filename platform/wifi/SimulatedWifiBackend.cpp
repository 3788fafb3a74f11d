#include "platform/wifi/SimulatedWifiBackend.h"

#include "platform/wifi/NetworkManagerErrors.h"

namespace pravon {

SimulatedWifiBackend::SimulatedWifiBackend(QString interfaceName) : interfaceName_(std::move(interfaceName)) {}

void SimulatedWifiBackend::hook(const char *call) {
    std::function<void(const char *)> h;
    {
        std::lock_guard lock(mutex_);
        h = hook_;
    }
    if (h)
        h(call);
}

QString SimulatedWifiBackend::interfaceName() const {
    std::lock_guard lock(mutex_);
    return interfaceName_;
}

Result<bool> SimulatedWifiBackend::powerState() {
    std::lock_guard lock(mutex_);
    return powered_;
}

Status SimulatedWifiBackend::setPower(bool on) {
    hook("setPower");
    std::lock_guard lock(mutex_);
    ++counts_.powerChanges;
    if (!powerResults_.empty()) {
        Status result = powerResults_.front();
        powerResults_.pop_front();
        if (!result)
            return result;
    }
    powered_ = on;
    if (!on)
        joined_.reset();
    return Status::success();
}

Result<QList<WifiAccessPoint>> SimulatedWifiBackend::scan(const QByteArray &ssid) {
    hook("scan");
    std::lock_guard lock(mutex_);
    ++counts_.scans;
    if (!ssid.isEmpty())
        ++counts_.namedScans;
    if (!powered_)
        return NetworkManagerErrors::error(WifiErrorKind::PoweredOff, QString(), QStringLiteral("Wi-Fi is off"));
    QList<WifiAccessPoint> result;
    if (emptyScans_ > 0) {
        --emptyScans_;
        return result;
    }
    for (const WifiAccessPoint &ap : networks_)
        if (!ssid.isEmpty() || !missedByFullScans_.contains(ap.bssid))
            result.append(ap);
    return result;
}

std::optional<WifiAccessPoint> SimulatedWifiBackend::currentNetwork() {
    std::lock_guard lock(mutex_);
    return joined_;
}

Status SimulatedWifiBackend::associate(const WifiAccessPoint &network, const std::optional<QString> &password,
                                       WifiProfileLifetime lifetime) {
    hook("associate");
    std::lock_guard lock(mutex_);
    ++counts_.joins;
    joinPasswords_.append(password);
    joinLifetimes_.append(lifetime);
    if (!joinResults_.empty()) {
        Status result = joinResults_.front();
        joinResults_.pop_front();
        if (!result)
            return result;
    }
    const auto required = passwords_.constFind(network.ssid);
    if (required != passwords_.constEnd()) {
        const QString given = password ? *password : stored_.value(network.ssid);
        if (given != *required)
            return NetworkManagerErrors::error(WifiErrorKind::Failed, QStringLiteral("org.freedesktop.NetworkManager.Error"),
                                               QStringLiteral("secrets were wrong"));
    }
    joined_ = network;
    return Status::success();
}

void SimulatedWifiBackend::disassociate() {
    hook("disassociate");
    std::lock_guard lock(mutex_);
    ++counts_.leaves;
    joined_.reset();
}

std::optional<QString> SimulatedWifiBackend::storedPassword(const QByteArray &ssid) {
    std::lock_guard lock(mutex_);
    ++counts_.storedLookups;
    const auto it = stored_.constFind(ssid);
    if (it == stored_.constEnd())
        return std::nullopt;
    return *it;
}

void SimulatedWifiBackend::setNetworks(QList<WifiAccessPoint> networks) {
    std::lock_guard lock(mutex_);
    networks_ = std::move(networks);
}

void SimulatedWifiBackend::setPowered(bool on) {
    std::lock_guard lock(mutex_);
    powered_ = on;
}

void SimulatedWifiBackend::setJoined(std::optional<WifiAccessPoint> network) {
    std::lock_guard lock(mutex_);
    joined_ = std::move(network);
}

void SimulatedWifiBackend::setPassword(const QByteArray &ssid, const QString &password) {
    std::lock_guard lock(mutex_);
    passwords_.insert(ssid, password);
}

void SimulatedWifiBackend::setStoredPassword(const QByteArray &ssid, const QString &password) {
    std::lock_guard lock(mutex_);
    stored_.insert(ssid, password);
}

void SimulatedWifiBackend::queueJoinResult(Status result) {
    std::lock_guard lock(mutex_);
    joinResults_.push_back(std::move(result));
}

void SimulatedWifiBackend::queuePowerResult(Status result) {
    std::lock_guard lock(mutex_);
    powerResults_.push_back(std::move(result));
}

void SimulatedWifiBackend::failNextScans(int count) {
    std::lock_guard lock(mutex_);
    emptyScans_ = count;
}

void SimulatedWifiBackend::setMissedByFullScans(const QStringList &bssids) {
    std::lock_guard lock(mutex_);
    missedByFullScans_ = bssids;
}

void SimulatedWifiBackend::setCallHook(std::function<void(const char *)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

SimulatedWifiBackend::Counts SimulatedWifiBackend::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

QList<std::optional<QString>> SimulatedWifiBackend::joinPasswords() const {
    std::lock_guard lock(mutex_);
    return joinPasswords_;
}

QList<WifiProfileLifetime> SimulatedWifiBackend::joinLifetimes() const {
    std::lock_guard lock(mutex_);
    return joinLifetimes_;
}

} // namespace pravon
