// The application's usage tracker: the two usage-data consents (application data, device data)
// and closing the analytics client.
// Stand-in: the analytics kit comes with its own subsystem; the consents are kept in memory
// and close() does nothing yet.
#pragma once

namespace pravon {

class TVKUsageTracker {
public:
    static TVKUsageTracker &defaultTracker();
    void close() {}
    bool isAppDataCollectionEnabled() const { return appData_; }
    void setAppDataCollectionEnabled(bool enabled) { appData_ = enabled; }
    bool isDeviceDataCollectionEnabled() const { return deviceData_; }
    void setDeviceDataCollectionEnabled(bool enabled) { deviceData_ = enabled; }

private:
    bool appData_ = true;
    bool deviceData_ = true;
};

} // namespace pravon
