#include "platform/power/SimulatedIdleSleepInhibitor.h"

namespace pravon {

class SimulatedHold : public IIdleSleepInhibitor::Hold {
public:
    explicit SimulatedHold(std::weak_ptr<SimulatedIdleSleepInhibitor> owner) : owner_(std::move(owner)) {}
    ~SimulatedHold() override {
        if (const auto owner = owner_.lock())
            --owner->held_;
    }

private:
    std::weak_ptr<SimulatedIdleSleepInhibitor> owner_;
};

std::unique_ptr<IIdleSleepInhibitor::Hold> SimulatedIdleSleepInhibitor::begin(const QString &,
                                                                              const QString &why) {
    if (refusing_)
        return nullptr;
    ++taken_;
    ++held_;
    lastReason_ = why;
    return std::make_unique<SimulatedHold>(weak_from_this());
}

} // namespace pravon
