// A usage tracker that records the events a model sends, for the screens' model tests.
// Header-only; main thread.
#pragma once

#include "analytics/usage/ITVKUsageTracker.h"

#include <QStringList>

namespace pravon::test {

// Stands in for the usage tracker in model tests: both sendEvent overloads append one joined entry
// to events, in call order, while starts and dispatches only count calls. The two collection flags
// are plain fields that a test may flip; sendEvent does not consult them, so an event is recorded
// whatever they hold.
class RecordingUsageTracker : public ITVKUsageTracker {
public:
    QStringList events; // "category|action|label[|value]"
    int dispatches = 0;
    int starts = 0;
    bool appData = true;
    bool deviceData = true;

    void sendApplicationStartEvent() override { ++starts; }
    void sendUsageTrackingEnableEvent() override {}
    void sendEvent(const QString &category, const QString &action, const QString &label) override {
        events << category + QLatin1Char('|') + action + QLatin1Char('|') + label;
    }
    // The value becomes a fourth part, so 3 ends the entry with "|3".
    void sendEvent(const QString &category, const QString &action, const QString &label, std::int64_t value) override {
        events << category + QLatin1Char('|') + action + QLatin1Char('|') + label + QLatin1Char('|') +
                      QString::number(value);
    }
    void dispatch() override { ++dispatches; }
    void close() override {}
    bool isAppDataCollectionEnabled() const override { return appData; }
    bool isDeviceDataCollectionEnabled() const override { return deviceData; }
};

} // namespace pravon::test
