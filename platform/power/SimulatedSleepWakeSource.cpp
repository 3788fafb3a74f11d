#include "platform/power/SimulatedSleepWakeSource.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <algorithm>

namespace pravon {

struct SimulatedSleepWakeSource::Entry {
    QPointer<QObject> context; // lives on the registering thread
    Handler handler;
};

namespace {

class SimulatedRegistrationImpl : public ISleepWakeSource::Registration {
public:
    SimulatedRegistrationImpl(std::function<void()> remove, QObject *context)
        : remove_(std::move(remove)), context_(context) {}
    ~SimulatedRegistrationImpl() override {
        remove_();
        delete context_;
    }

private:
    std::function<void()> remove_;
    QObject *context_;
};

} // namespace

std::unique_ptr<ISleepWakeSource::Registration> SimulatedSleepWakeSource::registerForSystemPower(Handler handler) {
    auto *context = new QObject;
    auto entry = std::make_shared<Entry>();
    entry->context = context;
    entry->handler = std::move(handler);
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    std::weak_ptr<SimulatedSleepWakeSource> weakSelf = weak_from_this();
    return std::make_unique<SimulatedRegistrationImpl>(
        [weakSelf, entry] {
            if (auto self = weakSelf.lock()) {
                std::lock_guard lock(self->mutex_);
                std::erase(self->entries_, entry);
            }
            entry->handler = nullptr;
        },
        context);
}

void SimulatedSleepWakeSource::post(SleepWakeMessage message) {
    std::lock_guard lock(mutex_);
    for (const auto &entry : entries_) {
        std::weak_ptr<Entry> weakEntry = entry;
        if (entry->context)
            QMetaObject::invokeMethod(
                entry->context.data(),
                [weakEntry, message] {
                    if (auto e = weakEntry.lock(); e && e->handler)
                        e->handler(message);
                },
                Qt::QueuedConnection);
    }
}

int SimulatedSleepWakeSource::registrationCount() const {
    std::lock_guard lock(mutex_);
    return int(entries_.size());
}

} // namespace pravon
