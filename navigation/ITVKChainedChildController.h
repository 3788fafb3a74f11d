// A screen made with the screen that follows it, as the screens of a chain built ahead are (the
// software screen's Continue builds install, connect, reminders and finish that way): it answers
// that next screen, so that a screen earlier in the chain can hand something down it (the connect
// screen hands the queue it found to every following screen that takes one). Main thread only.
#pragma once

#include <memory>

namespace pravon {

class TVKNavigationChildController;

class ITVKChainedChildController {
public:
    virtual ~ITVKChainedChildController() = default;
    // The screen given as the next one when this one was made; null when none was.
    virtual std::shared_ptr<TVKNavigationChildController> chainedNextController() const = 0;
};

} // namespace pravon
