#include "TVKScreenViewControllerFactory.h"

#include "TVKSmartSetupViewControllerPlus.h"

namespace pravon {

TVKNavigationChildControllerPtr TVKScreenViewControllerFactory::smartSetupController() {
    return TVKNavigationChildController::make<TVKSmartSetupViewControllerPlus>();
}

} // namespace pravon
