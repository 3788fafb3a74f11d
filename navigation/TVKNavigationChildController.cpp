#include "navigation/TVKNavigationChildController.h"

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

QString TVKNavigationChildController::goBackActionTitle() const {
    return Bundle::mainBundle().localizedString(QStringLiteral("Back"));
}

QString TVKNavigationChildController::continueActionTitle() const {
    return Bundle::mainBundle().localizedString(QStringLiteral("Continue"));
}

void TVKNavigationChildController::viewDidAppear(bool) { visible_ = true; }

void TVKNavigationChildController::viewWillDisappear(bool) { visible_ = false; }

} // namespace pravon
