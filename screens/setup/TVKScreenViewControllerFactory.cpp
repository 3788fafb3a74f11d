#include "screens/setup/TVKScreenViewControllerFactory.h"

#include "screens/setup/TVKSmartSetupViewControllerPlus.h"
#include "screens/setup/TVKPreparePrinterControllerPlus.h"
#include "screens/setup/TVKSelectPrinterViewControllerPlus.h"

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
    if (device) {
        if (TVKNavigationChildControllerPtr next = select->makeControllerForFurtherDeviceSetup(device)) {
            screens.below.push_back(select);
            screens.top = next;
        }
    }
    return screens;
}

} // namespace pravon
