// The enable-Bonjour screen, shown by the flow decision before web setup for a device found only
// through WS-Discovery or at a typed address: the device's own setup warning while Bonjour does
// not show the device, and once it does, a note and (for a device that can print) the choice
// between the Bonjour connection and the current one. Continue asks the context for the web-setup
// screen, with the web-setup manager that the managers cache starts for the chosen device handed
// to the setup session, where that screen finds it. Its logic is TVKEnableBonjourModel, which browses Bonjour while the
// screen is shown; its view comes from EnableBonjourView.ui.
// Main thread only; owns its model and view; the context outlives it.
#pragma once

#include "navigation/TVKNavigationChildController.h"
#include "screens/setup/model/TVKEnableBonjourModel.h"

#include <memory>

class QLabel;
class QRadioButton;
class QStackedWidget;

namespace pravon {

class ITVKPrinter;
class TVKScreenContext;

class TVKEnableBonjourViewController : public TVKNavigationChildController {
    Q_OBJECT
public:
    TVKEnableBonjourViewController(const TVKScreenContext &context, QList<std::shared_ptr<ITVKPrinter>> discoveredDevices,
                                   std::shared_ptr<ITVKPrinter> selectedDevice);
    ~TVKEnableBonjourViewController() override;

    TVKEnableBonjourModel &model() { return model_; }
    bool canContinue() const override { return model_.canContinue(); }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void displayNextController() override;

    QStackedWidget *containterView() const { return containterView_; }
    QWidget *bonjourDeviceNotFoundView() const { return notFoundView_; }
    QWidget *bonjourDeviceFoundView() const { return foundView_; }
    QWidget *choiseMatrix() const { return choiseMatrix_; }
    QRadioButton *useBonjourButton() const { return useBonjourButton_; }
    QRadioButton *useCurrentButton() const { return useCurrentButton_; }

protected:
    QWidget *loadView() override;

private:
    void showFoundState();

    const TVKScreenContext &context_;
    TVKEnableBonjourModel model_;
    QStackedWidget *containterView_ = nullptr;
    QWidget *notFoundView_ = nullptr;
    QWidget *foundView_ = nullptr;
    QWidget *choiseMatrix_ = nullptr;
    QRadioButton *useBonjourButton_ = nullptr;
    QRadioButton *useCurrentButton_ = nullptr;
};

} // namespace pravon
