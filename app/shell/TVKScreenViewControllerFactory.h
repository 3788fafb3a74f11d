// Makes the first screens of the setup. Main thread only; the caller holds the screens.
#pragma once

#include "navigation/ITVKSetupSession.h"
#include "navigation/TVKNavigationChildController.h"

namespace pravon {

class TVKScreenViewControllerFactory {
public:
    // A new welcome screen on the given setup session.
    static TVKNavigationChildControllerPtr smartSetupController(ITVKSetupSession *session);
};

} // namespace pravon
