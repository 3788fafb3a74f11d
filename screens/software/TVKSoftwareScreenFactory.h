// Makes the first screen of the software family for another family, which reaches it through its
// context (TVKScreenContext::makeFirstScreen). Main thread only; the caller holds the screen.
// Incomplete: the software screens (component list, downloads, installation through Pakrun) are not built yet; makeFirstScreen answers null
// until the family's first screen lands here.
#pragma once

#include "navigation/TVKNavigationChildController.h"

namespace pravon {

class TVKScreenContext;

class TVKSoftwareScreenFactory {
public:
    static TVKNavigationChildControllerPtr makeFirstScreen(const TVKScreenContext &context);
};

} // namespace pravon
