// The run-loop wait of the loader factory and the flow decision, and the "LiveUIDevices"
// resource: the models that take the live setup.
//
// TVKWaitUntil spins the calling thread's run loop in slices of at most one second until the
// condition holds or the time-out has passed; the condition is tested first, so a condition that
// already holds ends the wait at once, and an empty one waits the whole time-out. User input
// (clicks, keys) is not handled during the wait; it is handled after it, in order.
//
// LiveUIDevices is the JSON file "LiveUIDevices.json" among the main bundle's resources: an
// object from a model name (exactly as the device reports it) to a Boolean. A model is live only
// when its value is true (or the number 1); a missing model, a false value, a missing file or a
// file that is no JSON object all mean not live. The file is read once per process.
//
// Threads: TVKWaitUntil on any thread with a run loop; the live test on any thread.
#pragma once

#include "platform/foundation/Duration.h"

#include <QString>
#include <QVariantMap>
#include <functional>

namespace pravon {

void TVKWaitUntil(const std::function<bool()> &condition, Seconds timeout);

class TVKLiveUIDevices {
public:
    static inline const QString ResourceName = QStringLiteral("LiveUIDevices");

    static bool isLiveModel(const QString &modelName);
    // The same against a given table (the resource's root).
    static bool isLiveModel(const QString &modelName, const QVariantMap &table);
};

} // namespace pravon
