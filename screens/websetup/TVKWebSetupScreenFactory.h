// Makes the first screen of the websetup family for another family, which reaches it through its
// context (TVKScreenContext::makeFirstScreen): the web-setup screen for the setup session's
// manager, with the components check. Also the way the web-setup screens reach the
// software management screen made for a manager. Main thread only; the caller holds the screen.
#pragma once

#include "navigation/TVKNavigationChildController.h"

#include <functional>
#include <memory>

namespace pravon {

class TVKNimboSetupManager;
class TVKScreenContext;

class TVKWebSetupScreenFactory {
public:
    // Null when the session holds no manager.
    static TVKNavigationChildControllerPtr makeFirstScreen(const TVKScreenContext &context);

    // The software management screen made with a web-setup manager lives in the software family,
    // which links this one; the screen context holds its maker. Without one there is no such
    // screen (null).
    static TVKNavigationChildControllerPtr
    makeSoftwareManagementScreen(const TVKScreenContext &context,
                                 const std::shared_ptr<TVKNimboSetupManager> &manager);
};

} // namespace pravon
