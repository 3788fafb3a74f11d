#include "app/shell/TVKScreenViewControllerFactory.h"

#include "screens/TVKSmartSetupViewControllerPlus.h"

namespace pravon {

TVKNavigationChildControllerPtr TVKScreenViewControllerFactory::smartSetupController(ITVKSetupSession *session) {
    return TVKNavigationChildController::make<TVKSmartSetupViewControllerPlus>(session);
}

} // namespace pravon
