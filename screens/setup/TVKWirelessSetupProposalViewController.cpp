/*
 * Shows progress, an offer or an error while the model finds out whether a USB device can move to
 * Wi-Fi. The view's appearing and removal are passed on to the model, which answers with signals:
 * a state change redraws the view, and the others raise the alert, leave the screen or swap it for
 * the next one. Continue and stepping aside both get the following screen from
 * nextControllerForCurrentDevice. On the USB route that method also starts a web-setup manager,
 * kept in setupManager_ so that a later Continue or the removal of the screen can shut it down.
 */
#include "screens/setup/TVKWirelessSetupProposalViewController.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKProgressIndicator.h"
#include "discovery/printer/ITVKPrinter.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/model/TVKWebSetupManagerHandling.h"
#include "ui_TVKWirelessSetupProposalView.h"
#include "websetup/TVKNimboSetupManager.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

namespace pravon {

namespace {

using ProposalModel = TVKWirelessSetupProposalModel;

} // namespace

TVKWirelessSetupProposalViewController::TVKWirelessSetupProposalViewController(const TVKScreenContext &context,
                                                                               std::shared_ptr<ITVKPrinter> device,
                                                                               Options options)
    : context_(context), device_(std::move(device)), options_(std::move(options)) {
    // A port maker in the options takes precedence over the context's port. The device may be
    // null; the model then gets an empty model name.
    auto port = options_.makePort ? options_.makePort() : ProposalModel::devicePort(context_.models(), device_);
    model_ = std::make_unique<ProposalModel>(std::move(port), device_ ? device_->modelName() : QString(),
                                             context_.models().deviceExtendedInfo());
    connect(model_.get(), &ProposalModel::stateChanged, this, &TVKWirelessSetupProposalViewController::refresh);
    connect(model_.get(), &ProposalModel::connectionErrorRequested, this,
            &TVKWirelessSetupProposalViewController::showConnectionError);
    connect(model_.get(), &ProposalModel::popRequested, this, [this] {
        if (navigationController())
            navigationController()->popChildControllerAimated(true);
    });
    // The next screen takes this one's place, whereas displayNextController puts it on top and
    // keeps this one beneath.
    connect(model_.get(), &ProposalModel::stepAsideRequested, this, [this] {
        auto next = nextControllerForCurrentDevice();
        if (!next) {
            showUnavailable();
            return;
        }
        if (navigationController())
            navigationController()->replaceTopWithChildController(next);
    });
}

// The alert is not part of this screen's view, so it has to be removed here; the pointer is null
// if it has already gone.
TVKWirelessSetupProposalViewController::~TVKWirelessSetupProposalViewController() {
    delete errorAlert_.data();
}

QWidget *TVKWirelessSetupProposalViewController::loadView() {
    auto *view = new QWidget;
    Ui::TVKWirelessSetupProposalView ui;
    ui.setupUi(view);
    auto &fonts = TVKFontsCollection::sharedCollection();
    progressView_ = ui.progressView;
    proposalView_ = ui.proposalView;
    progressIndicator_ = ui.progressIndicator;
    wirelessChoice_ = ui.wirelessChoice;
    USBChoice_ = ui.USBChoice;
    ui.progressTextField->setText(ProposalModel::progressText());
    progressIndicator_->setAccessibleName(ProposalModel::progressText());
    ui.proposalTitleField->setText(ProposalModel::proposalTitle());
    ui.proposalTitleField->setFont(fonts.headerFont());
    ui.proposalDescriptionField->setText(ProposalModel::proposalDescription());
    ui.proposalDescriptionField->setFont(fonts.descriptionRegularFont());
    wirelessChoice_->setText(ProposalModel::wirelessChoiceTitle());
    USBChoice_->setText(ProposalModel::USBChoiceTitle());
    // One connection serves both buttons: radio buttons with the same parent exclude each other,
    // so picking USB switches this one off and the handler stores USB.
    connect(wirelessChoice_, &QRadioButton::toggled, this, [this](bool on) {
        model_->setChoice(on ? ProposalModel::Choice::Wireless : ProposalModel::Choice::USB);
    });
    // The model may have changed state before the view existed, so the new widgets are brought up
    // to date here.
    refresh();
    return view;
}

// May run before loadView; the widget part is then skipped, but a change of canContinue is still
// announced.
void TVKWirelessSetupProposalViewController::refresh() {
    if (progressView_) {
        const bool proposal = model_->phase() == ProposalModel::Phase::Proposal;
        const bool gathering = model_->phase() == ProposalModel::Phase::Gathering;
        progressView_->setVisible(gathering);
        proposalView_->setVisible(proposal);
        progressIndicator_->setState(gathering ? 1 : 0);
        // Preselects Wi-Fi only while neither button is checked, so the user's choice survives
        // later refreshes. The handler in loadView passes the preselection to the model.
        if (proposal && !wirelessChoice_->isChecked() && !USBChoice_->isChecked())
            wirelessChoice_->setChecked(true);
        // Leaves the focus alone if either button has it, so that a refresh does not move it while
        // the user goes through the choices with the keyboard.
        if (proposal && !wirelessChoice_->hasFocus() && !USBChoice_->hasFocus())
            (wirelessChoice_->isChecked() ? wirelessChoice_ : USBChoice_)->setFocus(Qt::OtherFocusReason);
    }
    if (model_->canContinue() != lastCanContinue_) {
        // Stored before the signal goes out, so a listener that causes another refresh does not
        // get the same change twice. The stored value starts as false, so a screen that cannot
        // continue yet announces nothing.
        lastCanContinue_ = model_->canContinue();
        emit canContinueChanged();
    }
}


void TVKWirelessSetupProposalViewController::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    model_->viewWillAppear();
}

void TVKWirelessSetupProposalViewController::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    model_->viewDidAppear();
}

void TVKWirelessSetupProposalViewController::viewWillBeRemoved() {
    TVKNavigationChildController::viewWillBeRemoved();
    model_->viewWillBeRemoved();
    // Leaving the stack from the offer: the manager started for the USB route goes with it. (A
    // screen that stepped aside was replaced by the web-setup screen, which goes on using it.)
    if (model_->wirelessSetupSupported().value_or(false)) {
        // Reached only if the model's answer is true. An answer of false, or none yet, leaves the
        // manager running.
        TVKWebSetupManagerHandling::abandon(context_.models(), setupManager_);
        setupManager_.reset();
    }
}

// Not a plain getter: on the USB route it changes the session's selected device, shuts down the
// manager kept before and may start a new one. Call it only when the result is to be shown, and
// expect null when no screen can be made.
TVKNavigationChildControllerPtr TVKWirelessSetupProposalViewController::nextControllerForCurrentDevice() {
    const auto next = model_->nextStep();
    // The Wi-Fi route returns before the session and any kept manager are touched.
    if (next.wireless)
        return TVKNavigationChildController::make<TVKPrinterConfigurationViewControllerPlus>(
            context_, device_, next.bonjourName, std::function<void()>(), options_.configurationOptions);
    context_.session().setSelectedDevice(device_);
    // The USB route: the cache starts a web-setup manager for the device, which becomes the
    // setup session's and goes on with the web-setup screen; a manager kept from an earlier Continue
    // is shut down first. Without a manager, or without a web-setup screen to take it (the
    // manager is then shut down again), the software follows.
    TVKWebSetupManagerHandling::abandon(context_.models(), setupManager_);
    setupManager_.reset();
    TVKNavigationChildControllerPtr screen;
    if (std::shared_ptr<TVKNimboSetupManager> manager =
            TVKWebSetupManagerHandling::start(context_.models(), device_)) {
        // Comes before the screen is made, so that the manager is already the current one while
        // the screen is being built.
        TVKWebSetupManagerHandling::makeCurrent(context_.models(), manager);
        screen = context_.makeFirstScreen(TVKScreenFamily::WebSetup);
        // The manager is moved into the member only if there is a screen to use it; in the other
        // branch the local pointer still holds it and can be abandoned.
        if (screen)
            setupManager_ = std::move(manager);
        else
            TVKWebSetupManagerHandling::abandon(context_.models(), manager);
    }
    // Reached without a screen in two cases: no manager was started, or one was started but the
    // web-setup family had no screen. The software family may have none either, and null is then
    // returned.
    if (!screen)
        screen = context_.makeFirstScreen(TVKScreenFamily::Software);
    return screen;
}

void TVKWirelessSetupProposalViewController::displayNextController() {
    // Checked before the next screen is asked for, because asking can already start a manager.
    if (!model_->canContinue() || !navigationController())
        return;
    auto next = nextControllerForCurrentDevice();
    if (!next) {
        showUnavailable();
        return;
    }
    // This screen stays on the stack with setupManager_ set, so coming back and continuing again
    // first shuts that manager down.
    navigationController()->pushChildController(next, true);
}

// May be called before the view is loaded, hence the null checks on the widgets.
void TVKWirelessSetupProposalViewController::showConnectionError() {
    if (progressIndicator_)
        progressIndicator_->setState(0);
    if (progressView_)
        progressView_->hide();
    // One pointer serves both kinds of alert, so an earlier one is removed before the next is
    // shown.
    delete errorAlert_.data();
    // The alert's handler and the delayed call can run after the screen has been destroyed; this
    // guarded pointer is then null.
    QPointer<TVKWirelessSetupProposalViewController> self(this);
    errorAlert_ = presentAlert(
        hostWindow(),
        TVKAlertContent{ProposalModel::connectionErrorTitle(),
                        ProposalModel::connectionErrorText(),
                        {ProposalModel::tryAgainTitle(), ProposalModel::cancelTitle()}},
        [self](qint64 code) {
            if (!self)
                return;
            // Lets go of the ending alert, so that neither the destructor nor a following alert
            // deletes it while its handler is still running.
            self->errorAlert_ = nullptr;
            // After the alert has gone, as the user sees it.
            QTimer::singleShot(0, self.data(), [self, code] {
                // The buttons are listed with "try again" first, so the first button's code gives
                // true; any other code gives false, as Cancel does.
                if (self)
                    self->model_->connectionErrorEnded(code == TVKAlert::com_qz_tarvik_firstButtonReturn());
            });
        });
}

// No handler is passed, as nothing follows from the answer: the user stays on this screen.
void TVKWirelessSetupProposalViewController::showUnavailable() {
    delete errorAlert_.data();
    errorAlert_ = presentAlert(
        hostWindow(), TVKAlertContent{localized(QStringLiteral("The next step is not available yet.")),
                                      localized(QStringLiteral("The web setup and the software "
                                                               "installation are not part of "
                                                               "this version.")),
                                      {localized(QStringLiteral("OK"))}});
}

} // namespace pravon
