// Makes the first screens of the setup. Main thread only; the caller holds the screens.
#pragma once

#include "TVKNavigationChildController.h"

namespace pravon {

class TVKScreenViewControllerFactory {
public:
    // A new welcome screen.
    static TVKNavigationChildControllerPtr smartSetupController();
};

} // namespace pravon
