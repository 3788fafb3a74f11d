/*
 * Makes web-setup screens from a screen context, returning null in place of a screen when the
 * manager or maker needed is absent.
 */
#include "screens/websetup/TVKWebSetupScreenFactory.h"

#include "screens/context/view/TVKScreenContext.h"
#include "screens/websetup/TVKNimboSetupViewController.h"
#include "screens/session/TVKSetupSession.h"

namespace pravon {

TVKNavigationChildControllerPtr TVKWebSetupScreenFactory::makeFirstScreen(const TVKScreenContext &context) {
    std::shared_ptr<TVKNimboSetupManager> manager = context.session().setupManager();
    if (!manager)
        return nullptr;
    return TVKNavigationChildController::make<TVKNimboSetupViewController>(context, std::move(manager), true);
}

TVKNavigationChildControllerPtr
TVKWebSetupScreenFactory::makeSoftwareManagementScreen(const TVKScreenContext &context,
                                                       const std::shared_ptr<TVKNimboSetupManager> &manager) {
    // The maker may be empty, and calling an empty std::function throws, so it is tested together
    // with the manager before the call.
    const auto &maker = context.softwareManagementScreenMaker();
    return maker && manager ? maker(context, manager) : nullptr;
}

} // namespace pravon
