// A wireless network with fixed values, as the Wi-Fi chooser lists it.
#pragma once

#include "netconfig/wifi/ITVKWirelessNetwork.h"

#include <QString>

namespace pravon::test {

// Answers each getter from the value given to the constructor, unchecked, so a test can combine
// them freely, such as encrypted true with an undefined security model. No setter exists; another
// state takes another object.
class FakeWirelessNetwork : public ITVKWirelessNetwork {
public:
    FakeWirelessNetwork(QString name, double signal, bool securityKnown, bool encrypted)
        : name_(std::move(name)), signal_(signal), securityKnown_(securityKnown), encrypted_(encrypted) {}
    QString networkName() const override { return name_; }
    double signalStrength() const override { return signal_; }
    bool isSecurityModelDefined() const override { return securityKnown_; }
    bool isEncrypted() const override { return encrypted_; }

private:
    QString name_;
    double signal_;
    bool securityKnown_;
    bool encrypted_;
};

} // namespace pravon::test
