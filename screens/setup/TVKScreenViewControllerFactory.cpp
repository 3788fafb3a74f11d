#include "screens/setup/TVKScreenViewControllerFactory.h"

#include "screens/setup/TVKPreparePrinterControllerPlus.h"
#include "screens/setup/TVKSelectPrinterViewControllerPlus.h"
#include "screens/setup/TVKSmartSetupViewControllerPlus.h"

namespace pravon {

TVKNavigationChildControllerPtr TVKScreenViewControllerFactory::smartSetupController(const TVKScreenContext &context) {
    return TVKNavigationChildController::make<TVKSmartSetupViewControllerPlus>(context);
}

TVKScreenViewControllerFactory::RestoredScreens
TVKScreenViewControllerFactory::restoredScreens(const TVKScreenContext &context, bool licenseAccepted,
                                                const std::shared_ptr<ITVKPrinter> &device) {
    RestoredScreens screens;
    screens.top = smartSetupController(context);
    if (!licenseAccepted)
        return screens;
    screens.below.push_back(screens.top);
    auto prepare = TVKNavigationChildController::make<TVKPreparePrinterControllerPlus>(context);
    screens.below.push_back(prepare);
    auto select = TVKNavigationChildController::make<TVKSelectPrinterViewControllerPlus>(context, prepare->discoveryManager());
    screens.top = select;
    // The decision for the device runs once the stack is shown; the selection then goes on to
    // the screen it names by itself.
    if (device)
        select->resumeFurtherDeviceSetup(device);
    return screens;
}

} // namespace pravon
