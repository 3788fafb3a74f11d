// The screen that follows a local stage of a web-setup manager's setup, as the setup family's
// screens (connect, scan test) ask for it on Continue: the manager describes the step
// (TVKSetupCompletionStep) and this turns it into a screen. A finish step becomes the finish
// screen of this family; a step that goes on with the next online task needs the web-setup
// screen of the websetup family, which links this one, so the screen context holds the maker of
// that family's screens (TVKScreenContext::Parts::makeSetupCompletionScreen). Without one, only
// finish steps make a screen.
//
// Main thread only; the caller holds the screen.
#pragma once

#include "navigation/TVKNavigationChildController.h"
#include "websetup/TVKNimboSetupManager.h"

#include <functional>
#include <memory>

namespace pravon {

class TVKScreenContext;

class TVKSetupCompletionScreenFactory {
public:
    // The screen of the step; null without a manager, or for a step that no maker can make.
    static TVKNavigationChildControllerPtr screenForStep(const TVKScreenContext &context,
                                                         const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                         const TVKSetupCompletionStep &step);
    // The finish screen of a finish step (with the queue the manager knows of); null for any
    // other step or without a manager.
    static TVKNavigationChildControllerPtr
    finishScreenForStep(const TVKScreenContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager,
                        const TVKSetupCompletionStep &step);
};

} // namespace pravon
