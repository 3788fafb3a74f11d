// A sleep-and-wake source driven by its test: post() delivers a notice to every registration,
// each on the event loop of the thread that registered it.
//
// Threads: any; handlers run on their registering threads. Owns the list of live registrations.
#pragma once

#include "platform/power/ISleepWakeSource.h"

#include <mutex>
#include <vector>

namespace pravon {

class SimulatedSleepWakeSource : public ISleepWakeSource, public std::enable_shared_from_this<SimulatedSleepWakeSource> {
public:
    std::unique_ptr<Registration> registerForSystemPower(Handler handler) override;
    void post(SleepWakeMessage message);
    int registrationCount() const;

private:
    struct Entry;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace pravon
