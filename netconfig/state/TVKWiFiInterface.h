// One Wi-Fi interface as the network info manager describes it: its name, the joined network's
// name (none when not joined) and its state (1 powered on, else 0). Immutable value; any thread.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace pravon {

class TVKWiFiInterface {
public:
    TVKWiFiInterface(QString name, std::optional<QString> SSID, std::int32_t state)
        : name_(std::move(name)), SSID_(std::move(SSID)), state_(state) {}
    // Nullopt for a null name.
    static std::optional<TVKWiFiInterface> WiFiInterfaceWithName(const QString &name, std::optional<QString> SSID,
                                                                 std::int32_t state) {
        if (name.isNull())
            return std::nullopt;
        return TVKWiFiInterface(name, std::move(SSID), state);
    }

    const QString &name() const { return name_; }
    const std::optional<QString> &SSID() const { return SSID_; }
    std::int32_t state() const { return state_; }
    bool operator==(const TVKWiFiInterface &) const = default;

private:
    QString name_;
    std::optional<QString> SSID_;
    std::int32_t state_ = 0;
};

} // namespace pravon
