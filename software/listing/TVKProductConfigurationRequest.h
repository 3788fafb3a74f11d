// The Vesk request for a device's product configuration that the loader factory and the flow
// decision after the device selection make: a new session for the device (from its printer URI
// and Vesk base URL, no proxy, no certificate check, no credentials), the discovery tree with
// three attempts (fewer when the setting AttemptsKey says so) and the product configuration it
// names, both cached. The caller keeps the
// session it gets in a slot of its own (the session is never cancelled, so a late answer can
// still come after the caller stopped waiting).
//
// Thread: main thread; the completion runs on the main queue. Owns nothing.
#pragma once

#include "devicekit/vesk/VKVeskSession.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKVeskProductConfiguration;

class TVKProductConfigurationRequest {
public:
    static constexpr quint64 DefaultAttempts = 3;
    // A lower number of attempts at the discovery tree may be set; the built-in one is never raised.
    static inline const QString AttemptsKey = QStringLiteral("ProductConfigurationAttempts");

    using Completion =
        std::function<void(const VKObjectPtr &result, const std::shared_ptr<TVKVeskProductConfiguration> &configuration,
                           const std::optional<Error> &error)>;
    // The session that runs the request (null when none can be made for the device). `scheduled`
    // tells whether the request runs; only then does the completion run, once.
    static VKVeskSessionRef schedule(const ITVKPrinter &device, Completion completion, bool &scheduled);
};

} // namespace pravon
