// The state of one setup that the screens share: whether the user accepted the agreements and
// which device is being set up. The application owns the session and hands it to each screen it
// makes; screens never reach the application for it. Main thread only.
#pragma once

#include <memory>

namespace pravon {

class ITVKPrinter;

class ITVKSetupSession {
public:
    virtual ~ITVKSetupSession() = default;
    virtual bool isLicenseAccepted() const = 0;
    virtual void setLicenseAccepted(bool accepted) = 0;
    virtual std::shared_ptr<ITVKPrinter> selectedDevice() const = 0;
    virtual void setSelectedDevice(std::shared_ptr<ITVKPrinter> device) = 0;
};

} // namespace pravon
