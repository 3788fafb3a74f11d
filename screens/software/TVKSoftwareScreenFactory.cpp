/*
 * Builds the software management screen from either of two sources, the session's selected device
 * or a web-setup manager, and answers null when the source is absent, so a caller has to test the
 * result before showing it.
 */
#include "screens/software/TVKSoftwareScreenFactory.h"

#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/software/TVKSoftwareManagementViewControllerPlus.h"

namespace pravon {

TVKNavigationChildControllerPtr TVKSoftwareScreenFactory::makeFirstScreen(const TVKScreenContext &context) {
    const std::shared_ptr<ITVKPrinter> device = context.session().selectedDevice();
    if (!device)
        return nullptr;
    return TVKNavigationChildController::make<TVKSoftwareManagementViewControllerPlus>(context, device);
}

TVKNavigationChildControllerPtr
TVKSoftwareScreenFactory::makeScreenForSetupManager(const TVKScreenContext &context,
                                                    std::shared_ptr<TVKNimboSetupManager> manager) {
    if (!manager)
        return nullptr;
    // The type of the second argument picks the screen's constructor; the manager is moved on, so
    // it is not usable here after this call.
    return TVKNavigationChildController::make<TVKSoftwareManagementViewControllerPlus>(context,
                                                                                       std::move(manager));
}

} // namespace pravon
