// Step 1 of the connect screen: the device gets a suitable print queue. Its content says what is
// wrong with the device's queue and offers the matching action (add the device, update its
// queue, or switch a generic or AirPrint queue to the maker's driver or keep its driver); while
// the connect screen works on the queue it shows a spinning indicator with a text, and while it
// waits for the print server its header says what for. The connect
// screen sets the queue's driver origin and match class before it expands the step (the content
// follows at the next expansion) and hears the user's choice through the delegate
// (TVKDeviceQueueSetupStepControllerDelegate, set with setDelegate). Its logic is
// TVKDeviceQueueSetupStepModel; its view comes from DeviceQueueStepController.ui.
// Main thread only; owns its model and, until it is stacked, its view.
#pragma once

#include "screens/setup/TVKConfigurationStepController.h"
#include "screens/setup/TVKDeviceQueueSetupStepControllerDelegate.h"
#include "screens/setup/model/TVKDeviceQueueSetupStepModel.h"

#include <functional>

class QPushButton;

namespace pravon {

class TVKDeviceQueueSetupStepController : public TVKConfigurationStepController {
    Q_OBJECT
public:
    // The expanded height when the interface file gives the view no height.
    static constexpr double FallbackContentHeight = 298.0;

    TVKDeviceQueueSetupStepController();
    ~TVKDeviceQueueSetupStepController() override;

    const TVKDeviceQueueSetupStepModel &model() const { return model_; }
    unsigned driverOrigin() const { return model_.driverOrigin(); }
    void setDriverOrigin(unsigned origin) { model_.setDriverOrigin(origin); }
    qint64 queueMatchResult() const { return model_.queueMatchResult(); }
    void setQueueMatchResult(qint64 result) { model_.setQueueMatchResult(result); }
    // The text shown with a Retry button while the print server's queues cannot be read; empty
    // for the queue's own content. Follows at the next expansion, like the values above.
    const QString &queueSearchFailure() const { return model_.queueSearchFailure(); }
    void setQueueSearchFailure(const QString &text) { model_.setQueueSearchFailure(text); }

    // Run once after the next collapse of the step, then dropped.
    std::function<void()> collapseNotificationBlock() const { return collapseNotificationBlock_; }
    void setCollapseNotificationBlock(std::function<void()> block) {
        collapseNotificationBlock_ = std::move(block);
    }

    // The delegate of the base is this step's delegate too (its requests go to it when it is one).
    TVKDeviceQueueSetupStepControllerDelegate *queueDelegate() const;

    QPushButton *addDeviceButton() const { return addDeviceButton_; }
    QPushButton *switchToQZDriverButton() const { return switchToQZDriverButton_; }
    QPushButton *useCurrentDriverButton() const { return useCurrentDriverButton_; }
    QLabel *addDeviceLabel() const { return addDeviceLabel_; }
    TVKProgressIndicator *queueCreationProgressIndicator() const { return queueCreationProgressIndicator_; }
    QLabel *progressTextField() const { return progressTextField_; }
    // The view's height as loaded from the interface file.
    double stepHeight() const { return stepHeight_; }

    double entireContentHeight() const override;
    void stepContentWillExpand(bool animated) override;
    void stepContentDidCollapse(bool animated) override;

    QPixmap selectedStepNumberImage() const override;
    QPixmap unselectedStepNumberImage() const override;

    // What the step waits for, beside its header's spinner (empty: nothing).
    void setWaitingText(const QString &text);
    QLabel *waitingTextLabel() const { return waitingTextLabel_; }

    // The indicator spins with the text beside it (none for a null text).
    void displayProgressMessage(const QString &message);
    void hideProgressMessage();
    void disableControls();
    void enableControls();
    // Brings the buttons and the explanation up to the current driver origin and match class.
    void updateControls();

    // The buttons' actions.
    void addDevice();
    void switchToQZDriver();
    void useCurrentDriver();

protected:
    void awakeFromNib() override;

private:
    void setControlsEnabled(bool enabled);

    TVKDeviceQueueSetupStepModel model_;
    std::function<void()> collapseNotificationBlock_;
    QPushButton *addDeviceButton_ = nullptr;
    QPushButton *switchToQZDriverButton_ = nullptr;
    QPushButton *useCurrentDriverButton_ = nullptr;
    QLabel *addDeviceLabel_ = nullptr;
    TVKProgressIndicator *queueCreationProgressIndicator_ = nullptr;
    QLabel *progressTextField_ = nullptr;
    QLabel *waitingTextLabel_ = nullptr;
    QWidget *headerIndicator_ = nullptr;
    double stepHeight_ = 0.0;
};

} // namespace pravon
