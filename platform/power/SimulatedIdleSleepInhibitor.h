// An idle-sleep inhibitor driven by its test: it counts the holds taken and those still held,
// and may refuse every hold (as a machine without a login manager does).
//
// Threads: the main thread. Owns the counters; its holds refer to it weakly. Make it with
// std::make_shared.
#pragma once

#include "platform/power/IIdleSleepInhibitor.h"

namespace pravon {

class SimulatedIdleSleepInhibitor : public IIdleSleepInhibitor,
                                    public std::enable_shared_from_this<SimulatedIdleSleepInhibitor> {
public:
    std::unique_ptr<Hold> begin(const QString &who, const QString &why) override;

    void setRefusing(bool refusing) { refusing_ = refusing; }
    int holdsTaken() const { return taken_; }
    int holdsHeld() const { return held_; }
    QString lastReason() const { return lastReason_; }

private:
    friend class SimulatedHold;
    bool refusing_ = false;
    int taken_ = 0;
    int held_ = 0;
    QString lastReason_;
};

} // namespace pravon
