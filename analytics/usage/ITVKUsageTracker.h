// The application's usage tracker as screens and services reach it (through their context): the
// two usage-data consents (read only: the consents change in the setup session, which the
// application follows into its tracker), sending a usage event (category, action, label and,
// where there is one, a value), dispatching and closing. Sending, dispatching and closing do
// nothing while the application-data consent is off. Main thread only.
#pragma once

#include <QString>
#include <cstdint>

namespace pravon {

class ITVKUsageTracker {
public:
    virtual ~ITVKUsageTracker() = default;
    // "Application" / "Start" with the application-info label.
    virtual void sendApplicationStartEvent() = 0;
    // "Application" / "TrackingEnabled" with the application-info label.
    virtual void sendUsageTrackingEnableEvent() = 0;
    virtual void sendEvent(const QString &category, const QString &action, const QString &label) = 0;
    // A negative value: the event carries no value.
    virtual void sendEvent(const QString &category, const QString &action, const QString &label,
                           std::int64_t value) = 0;
    // Sends what the analytics client holds now.
    virtual void dispatch() = 0;
    // Ends the analytics client's work for this run.
    virtual void close() = 0;
    virtual bool isAppDataCollectionEnabled() const = 0;
    virtual bool isDeviceDataCollectionEnabled() const = 0;
};

} // namespace pravon
