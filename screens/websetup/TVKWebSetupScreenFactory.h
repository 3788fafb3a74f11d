// Makes the first screen of the websetup family for another family, which reaches it through its
// context (TVKScreenContext::makeFirstScreen). Main thread only; the caller holds the screen.
// Incomplete: the web-setup screens (the web-setup frame and its tasks) are not built yet; makeFirstScreen answers null
// until the family's first screen lands here.
#pragma once

#include "navigation/TVKNavigationChildController.h"

namespace pravon {

class TVKScreenContext;

class TVKWebSetupScreenFactory {
public:
    static TVKNavigationChildControllerPtr makeFirstScreen(const TVKScreenContext &context);
};

} // namespace pravon
