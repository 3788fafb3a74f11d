#include "navigation/TVKNavigationChildController.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"

#include "platform/foundation/Bundle.h"

namespace pravon {

TVKNavigationChildController::~TVKNavigationChildController() {
    delete view_.data();
}

QWidget *TVKNavigationChildController::view() {
    if (!viewWasLoaded_) {
        viewWasLoaded_ = true;
        view_ = loadView();
        viewDidLoad();
    }
    return view_;
}

QWidget *TVKNavigationChildController::hostWindow() const {
    if (navigationController_ && navigationController_->window())
        return navigationController_->window();
    QWidget *loaded = const_cast<TVKNavigationChildController *>(this)->view();
    return loaded ? loaded->window() : nullptr;
}

QString TVKNavigationChildController::goBackActionTitle() const {
    return Bundle::mainBundle().localizedString(QStringLiteral("Back"));
}

QString TVKNavigationChildController::continueActionTitle() const {
    return Bundle::mainBundle().localizedString(QStringLiteral("Continue"));
}

void TVKNavigationChildController::viewDidAppear(bool) { visible_ = true; }

void TVKNavigationChildController::viewWillDisappear(bool) { visible_ = false; }

} // namespace pravon
