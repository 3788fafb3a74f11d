// A delegate of the network-location manager that records what it is told, in order, for the
// tests of the manager. Header-only.
//
// Threads: the main thread, where the manager calls its delegate. Owns its record.
#pragma once

#include "netconfig/location/TVKWiFiConfigurationManager.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace pravon::test {

class LocationDelegateRecorder : public TVKWiFiConfigurationManagerDelegate {
public:
    void WiFiConfigurationManagerDidSwitchToLocation(TVKWiFiConfigurationManager &manager) override {
        events.append(QStringLiteral("switched"));
        statesSeen.push_back(manager.state());
    }
    void WiFiConfigurationManagerDidFailSwitchToLocation(TVKWiFiConfigurationManager &manager,
                                                         const Error &error) override {
        events.append(QStringLiteral("failed"));
        statesSeen.push_back(manager.state());
        errors.push_back(error);
    }
    void WiFiConfigurationManagerDidSwitchBack(TVKWiFiConfigurationManager &manager,
                                               const std::optional<Error> &error) override {
        events.append(QStringLiteral("back"));
        statesSeen.push_back(manager.state());
        backErrors.push_back(error);
    }

    QStringList events;
    // The manager's state as each call found it.
    std::vector<int> statesSeen;
    std::vector<Error> errors;
    std::vector<std::optional<Error>> backErrors;
};

} // namespace pravon::test
