// Makes the setup family's first screens over a screen context: the welcome screen (the first
// screen of the family, which other families reach through TVKScreenContext::makeFirstScreen)
// and the screens a restored setup stage stacks. Main thread only; the caller holds the screens.
#pragma once

#include "navigation/TVKNavigationChildController.h"

#include <memory>
#include <vector>

namespace pravon {

class ITVKPrinter;
class TVKScreenContext;

class TVKScreenViewControllerFactory {
public:
    // A new welcome screen.
    static TVKNavigationChildControllerPtr smartSetupController(const TVKScreenContext &context);

    // The screens of a restored stage: those below the top (bottom first) and the top one.
    struct RestoredScreens {
        std::vector<TVKNavigationChildControllerPtr> below;
        TVKNavigationChildControllerPtr top;
    };
    // With the agreements accepted: the welcome, prepare-printer and device-selection screens;
    // with a `device` (may be null), the selection then runs the decision for it and pushes the
    // screen of its further setup by itself once the decision is in (see
    // TVKSelectPrinterViewControllerPlus::resumeFurtherDeviceSetup). Otherwise the welcome
    // screen alone.
    static RestoredScreens restoredScreens(const TVKScreenContext &context, bool licenseAccepted,
                                           const std::shared_ptr<ITVKPrinter> &device);
};

} // namespace pravon
