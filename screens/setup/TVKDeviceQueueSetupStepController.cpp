/*
 * Turns the state of a print queue model into buttons and an explanation, and turns clicks into
 * delegate requests. The constructor loads the form and wires the buttons, awakeFromNib records
 * the form's height, and each expansion reads the model again. A new driver origin, match result
 * or search failure therefore changes nothing on screen until updateControls runs. The delegate
 * also says whether its work still runs, which decides if an expansion enables the buttons and
 * clears the progress text.
 */
#include "screens/setup/TVKDeviceQueueSetupStepController.h"

#include "controls/TVKFontsCollection.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKViewExtensions.h"

#include "ui_DeviceQueueStepController.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace pravon {

namespace {

// A button's title with its first letter as the mnemonic (Alt+letter presses it); an ampersand
// of the title itself stays a character.
QString titleWithMnemonic(const QString &title) {
    QString escaped = title;
    // The title's own ampersands are doubled before the mnemonic one goes in front; in the other
    // order the new one would be doubled too and mark no letter. For example, "Scan & Print"
    // becomes "&Scan && Print".
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QLatin1Char('&') + escaped;
}

} // namespace

// The form object is a local that only hands out pointers: setupUi places the widgets under view,
// so the members stay valid as long as view lives. The add button's title and the explanation
// depend on the model and are left to updateControls.
TVKDeviceQueueSetupStepController::TVKDeviceQueueSetupStepController() {
    auto *view = new QWidget;
    Ui::DeviceQueueStepController ui;
    ui.setupUi(view);
    addDeviceButton_ = ui.addDeviceButton;
    switchToQZDriverButton_ = ui.switchToQZDriverButton;
    useCurrentDriverButton_ = ui.useCurrentDriverButton;
    addDeviceLabel_ = ui.addDeviceLabel;
    queueCreationProgressIndicator_ = ui.queueCreationProgressIndicator;
    progressTextField_ = ui.progressTextField;
    waitingTextLabel_ = ui.waitingTextLabel;
    headerIndicator_ = ui.progressIndicator;

    auto &fonts = TVKFontsCollection::sharedCollection();
    ui.stepTextLabel->setFont(fonts.checkGroupFont());
    ui.stepTextLabel->setText(model_.stepTitle());
    addDeviceLabel_->setFont(fonts.descriptionSmallFont());
    // The failure text carries the print server's own words.
    addDeviceLabel_->setTextFormat(Qt::PlainText);
    progressTextField_->setFont(fonts.footnoteFont());
    waitingTextLabel_->setFont(fonts.footnoteFont());
    waitingTextLabel_->hide();
    switchToQZDriverButton_->setText(titleWithMnemonic(model_.switchToQZDriverButtonTitle()));
    useCurrentDriverButton_->setText(titleWithMnemonic(model_.contineAnywayButtonTitle()));
    TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(switchToQZDriverButton_,
                                                                model_.switchToQZDriverButtonTitle());
    TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(useCurrentDriverButton_,
                                                                model_.contineAnywayButtonTitle());
    // Each button is pressed by Return as by Space while it has the focus (the screen's default
    // button is pressed by Return only where no such button has it).
    for (QPushButton *button : {addDeviceButton_, switchToQZDriverButton_, useCurrentDriverButton_}) {
        button->setAutoDefault(true);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    ui.progressIndicator->setAccessibleName(model_.stepTitle());
    connect(addDeviceButton_, &QPushButton::clicked, this, &TVKDeviceQueueSetupStepController::addDevice);
    connect(switchToQZDriverButton_, &QPushButton::clicked, this,
            &TVKDeviceQueueSetupStepController::switchToQZDriver);
    connect(useCurrentDriverButton_, &QPushButton::clicked, this,
            &TVKDeviceQueueSetupStepController::useCurrentDriver);

    setOutlets({view, ui.stepTextLabel, ui.progressIndicator, ui.containerView, ui.stepNumberImageView});
}

TVKDeviceQueueSetupStepController::~TVKDeviceQueueSetupStepController() = default;

void TVKDeviceQueueSetupStepController::awakeFromNib() {
    TVKConfigurationStepController::awakeFromNib();
    // Read before updateControls changes the texts and the label's minimum height. It stays 0
    // without a content view, and entireContentHeight then uses the fallback.
    stepHeight_ = contentView() ? contentView()->height() : 0.0;
    updateControls();
    hideProgressMessage();
}

TVKDeviceQueueSetupStepControllerDelegate *TVKDeviceQueueSetupStepController::queueDelegate() const {
    // The cast gives null both for no delegate and for one that implements only the base
    // interface, so callers test the result before using it.
    return dynamic_cast<TVKDeviceQueueSetupStepControllerDelegate *>(delegate());
}

// With stepHeight_ at 0 and content needing 250, the result is 298; with content needing 340 it is
// 340.
double TVKDeviceQueueSetupStepController::entireContentHeight() const {
    // The interface file's height, or more where the content needs more (a longer text, a
    // narrower screen).
    return std::max(stepHeight_ > 0.1 ? stepHeight_ : FallbackContentHeight, heightToShowContent());
}

QPixmap TVKDeviceQueueSetupStepController::selectedStepNumberImage() const {
    return stepNumberImageNamed(QStringLiteral("Number_1"));
}

QPixmap TVKDeviceQueueSetupStepController::unselectedStepNumberImage() const {
    return stepNumberImageNamed(QStringLiteral("Number_1_Grey"));
}

void TVKDeviceQueueSetupStepController::stepContentWillExpand(bool animated) {
    TVKConfigurationStepController::stepContentWillExpand(animated);
    updateControls();
    // The queue search may reopen the step while the work its buttons started still runs.
    TVKDeviceQueueSetupStepControllerDelegate *delegate = queueDelegate();
    // Without a suitable delegate nothing counts as busy, so the buttons come on. In the busy case
    // the progress text is left alone, since it still describes the running work.
    if (delegate && delegate->deviceQueueSetupStepControllerIsBusy(this)) {
        disableControls();
    } else {
        enableControls();
        hideProgressMessage();
    }
    placeContent();
}

void TVKDeviceQueueSetupStepController::stepContentDidCollapse(bool animated) {
    TVKConfigurationStepController::stepContentDidCollapse(animated);
    // Taken before it runs: the block may set the next one (the connect screen reopens the step).
    std::function<void()> block = std::move(collapseNotificationBlock_);
    // A moved-from std::function may still hold something, so it is emptied by hand to keep the
    // block from running at a second collapse. This has to come before the call, or it would wipe
    // a block set from inside it.
    collapseNotificationBlock_ = nullptr;
    if (block)
        block();
}

void TVKDeviceQueueSetupStepController::updateControls() {
    const TVKDeviceQueueSetupStepModel::Controls controls = model_.controls();
    addDeviceButton_->setVisible(controls.addDeviceButtonVisible);
    switchToQZDriverButton_->setVisible(controls.switchToQZDriverButtonVisible);
    useCurrentDriverButton_->setVisible(controls.useCurrentDriverButtonVisible);
    addDeviceLabel_->setText(controls.stepDescription);
    addDeviceButton_->setText(titleWithMnemonic(controls.addDeviceButtonTitle));
    TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(addDeviceButton_,
                                                                controls.addDeviceButtonTitle);
    // The explanation is as tall as its text needs at the label's width.
    int width = addDeviceLabel_->width();
    // A label that is not visible may not have its final width yet, so the width is worked out
    // from the content view less the side margins: 480 with margins of 20 and 20 gives 440. A
    // visible label with a width keeps its own.
    if (QWidget *content = containerView(); content && content->layout()) {
        const QMargins margins = content->layout()->contentsMargins();
        const int available = contentView()->width() - margins.left() - margins.right();
        if (available > 0 && (width <= 0 || !addDeviceLabel_->isVisible()))
            width = available;
    }
    if (width > 0)
        addDeviceLabel_->setMinimumHeight(addDeviceLabel_->heightForWidth(width));
}

// The text also becomes the spinner's accessible name, so a screen reader can tell what the
// spinning stands for; hideProgressMessage clears both.
void TVKDeviceQueueSetupStepController::displayProgressMessage(const QString &message) {
    queueCreationProgressIndicator_->setState(1);
    queueCreationProgressIndicator_->show();
    progressTextField_->setText(message);
    queueCreationProgressIndicator_->setAccessibleName(message);
}

void TVKDeviceQueueSetupStepController::setWaitingText(const QString &text) {
    // The == binds tighter than &&: the call is skipped when the text is unchanged and the label
    // is already shown exactly when there is text. isVisibleTo is asked because isVisible would be
    // false while an ancestor is hidden.
    if (waitingTextLabel_->text() == text && waitingTextLabel_->isVisibleTo(waitingTextLabel_->parentWidget()) ==
                                                 !text.isEmpty())
        return;
    waitingTextLabel_->setText(text);
    waitingTextLabel_->setVisible(!text.isEmpty());
    // Said to assistive technology with the spinner it explains.
    headerIndicator_->setAccessibleDescription(text);
}

void TVKDeviceQueueSetupStepController::hideProgressMessage() {
    queueCreationProgressIndicator_->setState(0);
    progressTextField_->setText(QString());
    queueCreationProgressIndicator_->setAccessibleName(QString());
}

void TVKDeviceQueueSetupStepController::setControlsEnabled(bool enabled) {
    // Hidden buttons are switched too, so one that updateControls shows later already has the
    // right state.
    for (QPushButton *button : {addDeviceButton_, switchToQZDriverButton_, useCurrentDriverButton_})
        button->setEnabled(enabled);
}

void TVKDeviceQueueSetupStepController::disableControls() {
    setControlsEnabled(false);
}

void TVKDeviceQueueSetupStepController::enableControls() {
    setControlsEnabled(true);
}

// One button serves both requests, and the model tells at the click which is meant. The step
// starts no work itself, and without a suitable delegate the click does nothing.
void TVKDeviceQueueSetupStepController::addDevice() {
    auto *delegate = queueDelegate();
    if (delegate && model_.isRetryOffered())
        delegate->deviceQueueSetupStepControllerDidRequestRetry(this);
    else if (delegate)
        delegate->deviceQueueSetupStepControllerDidRequestAddNewDevice(this);
}

void TVKDeviceQueueSetupStepController::switchToQZDriver() {
    if (auto *delegate = queueDelegate())
        delegate->deviceQueueSetupStepControllerDidRequestSwitchToQZDriver(this);
}

void TVKDeviceQueueSetupStepController::useCurrentDriver() {
    if (auto *delegate = queueDelegate())
        delegate->deviceQueueSetupStepControllerDidRequestUseCurrentDriver(this);
}

} // namespace pravon
