// Stand-in: the device-selection screen, as far as the setup-stage restore uses it: made over a
// discovery manager, it shows the session's selected device and makes no screen for a device's
// further setup (the device list and the flow decision come with the screen's own change), so a
// restored device stays on this screen. Main thread only; owns its view; the context and its
// session are the application's.
#pragma once

#include "navigation/TVKNavigationChildController.h"

#include <memory>

namespace pravon {

class ITVKPrinter;
class TVKDeviceDiscoveryManager;
class TVKScreenContext;

class TVKSelectPrinterViewControllerPlus : public TVKNavigationChildController {
    Q_OBJECT
public:
    TVKSelectPrinterViewControllerPlus(const TVKScreenContext &context,
                                       std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager);
    const std::shared_ptr<TVKDeviceDiscoveryManager> &discoveryManager() const { return discoveryManager_; }
    // The next screen for the device, or null: always null in this stand-in.
    TVKNavigationChildControllerPtr makeControllerForFurtherDeviceSetup(const std::shared_ptr<ITVKPrinter> &device);

protected:
    QWidget *loadView() override;

private:
    const TVKScreenContext &context_;
    std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager_;
};

} // namespace pravon
