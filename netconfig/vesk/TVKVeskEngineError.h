// The error domain of the Vesk engine and of the configuration processors that build on it
// ("com.qz.tarvik.Vesk.error"), its user-information keys and codes, and the mapping of the
// device-management kit's request errors onto it. Constants and pure functions; any thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorCodeNames.h"

#include <optional>

namespace pravon {

class TVKVeskEngineError {
public:
    static QString domain() { return QStringLiteral("com.qz.tarvik.Vesk.error"); }
    // Set by the configuration processors: the network they were moving the device onto.
    static QString targetNetworkKey() { return QStringLiteral("TargetNetwork"); }
    // true when the device never listed a discoverable target network in its scan.
    static QString networkIsNotDiscoveredKey() { return QStringLiteral("NetworkIsNotDiscovered"); }

    enum Code {
        AssociationRefused = -1,      // no network, or an association already in progress
        DiscoveryTreeFailed = 1,      // the discovery tree could not be read
        ResourceMissing = 2,          // HTTP 4xx on the discovery tree, or a missing resource
        RequestFailed = 3,            // any other request failure
        DeviceLeftNetwork = 6,        // the adapters could not be read during the association check
        NetworkNotJoined = 7,         // the device did not report the target network in time
        RenameFailed = 8,             // the rename upload failed
        DeviceConnectionRefused = 18, // the device connection refused to open (kit code 8)
    };

    // An error of the domain with the kit error (when given) under the underlying-error key.
    static Error make(int code, const std::optional<Error> &underlying = std::nullopt,
                      const QVariantMap &userInfo = {});

    // The engine's error for a kit error: none for none, errors of other domains unchanged, a
    // kit error mapped to code 18, 1, 2 or 3 (a failed dependency is judged by the innermost
    // failure), with the kit error as given under the underlying-error key.
    static std::optional<Error> fromKitError(const std::optional<Error> &error);
};

// The codes' names in logs.
[[maybe_unused]] inline const bool kTVKVeskEngineErrorCodeNames =
    ErrorCodeNames::add(TVKVeskEngineError::domain(),
                        {
                            {TVKVeskEngineError::AssociationRefused, "AssociationRefused"},
                            {TVKVeskEngineError::DiscoveryTreeFailed, "DiscoveryTreeFailed"},
                            {TVKVeskEngineError::ResourceMissing, "ResourceMissing"},
                            {TVKVeskEngineError::RequestFailed, "RequestFailed"},
                            {TVKVeskEngineError::DeviceLeftNetwork, "DeviceLeftNetwork"},
                            {TVKVeskEngineError::NetworkNotJoined, "NetworkNotJoined"},
                            {TVKVeskEngineError::RenameFailed, "RenameFailed"},
                            {TVKVeskEngineError::DeviceConnectionRefused, "DeviceConnectionRefused"},
                        });

// The mapping under its usual name.
inline std::optional<Error> TVKVeskEngineErrorFromKitError(const std::optional<Error> &error) {
    return TVKVeskEngineError::fromKitError(error);
}

} // namespace pravon
