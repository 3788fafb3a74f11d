// What a covered screen may leave in its place on the navigation stack: Back then makes a fresh
// screen from it instead of showing the old one again. Main thread only.
#pragma once

#include <memory>

namespace pravon {

class TVKNavigationChildController;

class ITVKNavigationChildControllerFactory {
public:
    virtual ~ITVKNavigationChildControllerFactory() = default;
    virtual std::shared_ptr<TVKNavigationChildController> makeChildController() = 0;
};

} // namespace pravon
