// A screen made with the screen that follows it (the connect screen, the scan test, the reminders
// screen): the chain of next screens can be walked through it, so that what a screen learns (the
// queue made for the device) reaches a screen further down the chain. Main thread only.
#pragma once

#include "navigation/TVKNavigationChildController.h"

namespace pravon {

class ITVKChainedScreen {
public:
    virtual ~ITVKChainedScreen() = default;
    // The screen pushed after this one; null when it has none.
    virtual const TVKNavigationChildControllerPtr &nextController() const = 0;
};

} // namespace pravon
