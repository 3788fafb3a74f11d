// What a network chooser shows of a Wi-Fi network, whether the computer or the device saw it:
// its name, its signal (0 to 1, higher is stronger), whether its security is known and whether
// it is encrypted. Implementations are immutable values; any thread.
#pragma once

#include <QString>
#include <memory>

namespace pravon {

class ITVKWirelessNetwork {
public:
    virtual ~ITVKWirelessNetwork() = default;
    virtual QString networkName() const = 0;
    virtual double signalStrength() const = 0;
    virtual bool isSecurityModelDefined() const = 0;
    virtual bool isEncrypted() const = 0;
};

} // namespace pravon
