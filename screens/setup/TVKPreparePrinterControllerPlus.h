// The prepare-printer screen after the welcome screen: asks the user to plug the device in,
// switch it on and, for a wireless setup, unplug its cables, while it already looks for devices
// through the discovery manager its model makes and starts when the view is loaded. Continue
// leads to the device selection over that manager; discovery stops when the screen leaves the
// stack for good (Back) or goes away. Its logic is TVKPreparePrinterModel; its view comes from
// PreparePrinterViewPlus.ui; it uses the navigation's own toolbar (Back, Continue).
// Main thread only; owns its model and view; the context outlives it.
#pragma once

#include "navigation/TVKNavigationChildController.h"
#include "screens/setup/model/TVKPreparePrinterModel.h"

#include <memory>

namespace pravon {

class TVKDeviceDiscoveryManager;
class TVKScreenContext;

class TVKPreparePrinterControllerPlus : public TVKNavigationChildController {
    Q_OBJECT
public:
    explicit TVKPreparePrinterControllerPlus(const TVKScreenContext &context);
    ~TVKPreparePrinterControllerPlus() override;

    const TVKScreenContext &context() const { return context_; }
    TVKPreparePrinterModel &model() { return model_; }
    // The discovery manager the screen owns (the selection screens share it).
    const std::shared_ptr<TVKDeviceDiscoveryManager> &discoveryManager() const { return model_.discoveryManager(); }

    void viewDidLoad() override;
    void viewWillBeRemoved() override;
    void displayNextController() override;

protected:
    QWidget *loadView() override;

private:
    const TVKScreenContext &context_;
    TVKPreparePrinterModel model_;
};

} // namespace pravon
