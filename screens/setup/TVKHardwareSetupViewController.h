// The hardware setup screen: asks the user to install ink and paper by following the printed
// instructions, and on Continue pushes the screen it was given (nothing happens without one). The
// web setup's offline road puts it in front of the screen it continues with. Its logic is
// TVKHardwareSetupModel; its view comes from OfflineHWSetupView.ui; Continue is the navigation
// stack's own button. Main thread only; owns its view and holds the next screen until it is pushed.
#pragma once

#include "controls/TVKBoldMarkerText.h"
#include "navigation/TVKNavigationChildController.h"
#include "screens/setup/model/TVKHardwareSetupModel.h"

class QLabel;

namespace pravon {

class TVKScreenContext;

class TVKHardwareSetupViewController : public TVKNavigationChildController {
    Q_OBJECT
public:
    // The point size of the description's text after its bold part.
    static constexpr double TrailingTextPointSize = 14.0;

    TVKHardwareSetupViewController(const TVKScreenContext &context,
                                   TVKNavigationChildControllerPtr nextController);
    ~TVKHardwareSetupViewController() override;

    const TVKScreenContext &context() const { return context_; }
    const TVKNavigationChildControllerPtr &nextController() const { return nextController_; }
    const TVKHardwareSetupModel &model() const { return model_; }

    void viewDidLoad() override;
    // Continue: pushes the next screen, animated, when there is one.
    void displayNextController() override;

    QLabel *screenTitleLabel() const { return screenTitleLabel_; }
    QLabel *actionTitleLabel() const { return actionTitleLabel_; }
    QLabel *actionDescriptionLabel() const { return actionDescriptionLabel_; }
    // The description as the screen styles it.
    TVKAttributedString styledActionDescription() const;

protected:
    QWidget *loadView() override;

private:
    const TVKScreenContext &context_;
    TVKNavigationChildControllerPtr nextController_;
    TVKHardwareSetupModel model_;
    QLabel *screenTitleLabel_ = nullptr;
    QLabel *actionTitleLabel_ = nullptr;
    QLabel *actionDescriptionLabel_ = nullptr;
};

} // namespace pravon
