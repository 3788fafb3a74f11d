// Stand-in: the prepare-printer screen, as far as the setup-stage restore stacks it: a screen
// with a title line. Its discovery manager is not made here yet (the screen's own change makes
// and owns it). Main thread only; owns its view.
#pragma once

#include "navigation/TVKNavigationChildController.h"

#include <memory>

namespace pravon {

class TVKDeviceDiscoveryManager;
class TVKScreenContext;

class TVKPreparePrinterControllerPlus : public TVKNavigationChildController {
    Q_OBJECT
public:
    explicit TVKPreparePrinterControllerPlus(const TVKScreenContext &context) : context_(context) {}
    const TVKScreenContext &context() const { return context_; }
    // The discovery manager the screen owns; none in this stand-in.
    std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager() const { return nullptr; }

protected:
    QWidget *loadView() override;

private:
    const TVKScreenContext &context_;
};

} // namespace pravon
