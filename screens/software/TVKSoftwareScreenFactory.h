// Makes the software family's screens for other families: its first screen (the software
// management screen for the setup session's selected device), which they reach through their
// context (TVKScreenContext::makeFirstScreen), and the same screen for the device of a web-setup
// manager, which the web-setup screens make directly. Main thread only; the caller holds the
// screen.
#pragma once

#include "navigation/TVKNavigationChildController.h"

#include <memory>

namespace pravon {

class TVKNimboSetupManager;
class TVKScreenContext;

class TVKSoftwareScreenFactory {
public:
    // Null when no device is selected.
    static TVKNavigationChildControllerPtr makeFirstScreen(const TVKScreenContext &context);
    // Null without a manager.
    static TVKNavigationChildControllerPtr
    makeScreenForSetupManager(const TVKScreenContext &context, std::shared_ptr<TVKNimboSetupManager> manager);
};

} // namespace pravon
