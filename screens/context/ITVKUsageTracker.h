// The application's usage tracker as the screens reach it, through their context: the two
// usage-data consents it applies (the application keeps them equal to the setup session's) and
// closing its analytics client. Main thread only.
#pragma once

namespace pravon {

class ITVKUsageTracker {
public:
    virtual ~ITVKUsageTracker() = default;
    virtual bool isAppDataCollectionEnabled() const = 0;
    virtual void setAppDataCollectionEnabled(bool enabled) = 0;
    virtual bool isDeviceDataCollectionEnabled() const = 0;
    virtual void setDeviceDataCollectionEnabled(bool enabled) = 0;
    // Ends the analytics client's work for this run.
    virtual void close() = 0;
};

} // namespace pravon
