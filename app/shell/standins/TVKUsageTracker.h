// The application's usage tracker: the two usage-data consents (application data, device data),
// which the application keeps equal to the setup session's, and closing the analytics client.
// The application owns the one tracker; screens reach it through their context.
// Stand-in: the analytics kit comes with its own subsystem; the consents are kept in memory
// and close() does nothing yet.
#pragma once

#include "screens/context/ITVKUsageTracker.h"

namespace pravon {

class TVKUsageTracker : public ITVKUsageTracker {
public:
    void close() override {}
    bool isAppDataCollectionEnabled() const override { return appData_; }
    void setAppDataCollectionEnabled(bool enabled) override { appData_ = enabled; }
    bool isDeviceDataCollectionEnabled() const override { return deviceData_; }
    void setDeviceDataCollectionEnabled(bool enabled) override { deviceData_ = enabled; }

private:
    bool appData_ = true;
    bool deviceData_ = true;
};

} // namespace pravon
