// A usage tracker for the setup-task tests: keeps every event it is given (while the
// application-data consent is on) and counts dispatches. Header-only; main thread.
#pragma once

#include "analytics/usage/ITVKUsageTracker.h"

#include <QStringList>

namespace pravon::test {

class RecordingUsageTracker : public ITVKUsageTracker {
public:
    struct Event {
        QString category, action, label;
        std::int64_t value;
    };
    void sendApplicationStartEvent() override {}
    void sendUsageTrackingEnableEvent() override {}
    void sendEvent(const QString &c, const QString &a, const QString &l) override { sendEvent(c, a, l, -1); }
    void sendEvent(const QString &c, const QString &a, const QString &l, std::int64_t v) override {
        if (appData)
            events.push_back({c, a, l, v});
    }
    void dispatch() override { ++dispatches; }
    void close() override {}
    bool isAppDataCollectionEnabled() const override { return appData; }
    bool isDeviceDataCollectionEnabled() const override { return deviceData; }

    bool appData = true;
    bool deviceData = false;
    std::vector<Event> events;
    int dispatches = 0;
};

} // namespace pravon::test
