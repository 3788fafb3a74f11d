/*
 * Runs the installation of the ticked components as a screen of the navigation stack and leaves
 * the decisions to its model. The preparation comes first; viewWillAppear then puts the list for
 * the model's installation controller into the container and registers the screen as a termination
 * agent, and viewDidAppear tells the model that it is on screen. The model reports back through
 * two signals: one refreshes Back, Continue and quitting, the other leads to the alert and the
 * pop. Downloaded packages are deleted on disappearance, on destruction and after those errors for
 * which the model asks it.
 */
#include "screens/software/TVKDownloadAndInstallSoftwareViewController.h"

#include "base/core/TVKLocalized.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKFontsCollection.h"
#include "discovery/printer/ITVKPrinter.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/software/TVKSoftwareInstallationViewController.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "websetup/TVKNimboSetupManager.h"

#include "ui_TVKDownloadAndInstallSoftwareViewController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace pravon {

TVKDownloadAndInstallSoftwareViewController::Ptr TVKDownloadAndInstallSoftwareViewController::make(
    const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer,
    QList<TVKSoftwareComponentRef> selectedComponents, TVKNavigationChildControllerPtr nextController) {
    return TVKNavigationChildController::make<TVKDownloadAndInstallSoftwareViewController>(
        context, std::move(printer), nullptr, std::move(selectedComponents), std::move(nextController));
}

TVKDownloadAndInstallSoftwareViewController::Ptr TVKDownloadAndInstallSoftwareViewController::make(
    const TVKScreenContext &context, std::shared_ptr<TVKNimboSetupManager> setupManager,
    QList<TVKSoftwareComponentRef> selectedComponents, TVKNavigationChildControllerPtr nextController) {
    // The printer has to be read before the manager is moved into the call below. Without a
    // manager the screen gets no printer either.
    std::shared_ptr<ITVKPrinter> printer = setupManager ? setupManager->printer() : nullptr;
    return TVKNavigationChildController::make<TVKDownloadAndInstallSoftwareViewController>(
        context, std::move(printer), std::move(setupManager), std::move(selectedComponents),
        std::move(nextController));
}

TVKDownloadAndInstallSoftwareViewController::TVKDownloadAndInstallSoftwareViewController(
    const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer,
    std::shared_ptr<TVKNimboSetupManager> setupManager, QList<TVKSoftwareComponentRef> selectedComponents,
    TVKNavigationChildControllerPtr nextController)
    : context_(context),
      model_(context.models(), std::move(printer), std::move(setupManager), std::move(selectedComponents)),
      nextController_(std::move(nextController)) {
    // Back, Continue and quitting are all answered from the model, so one change of its progress
    // state has to announce all three; otherwise the buttons would keep their old state.
    connect(&model_, &TVKDownloadAndInstallSoftwareModel::installationInProgressChanged, this, [this] {
        emit canGoBackChanged();
        emit canContinueChanged();
        notifyCanTerminateChanged();
    });
    connect(&model_, &TVKDownloadAndInstallSoftwareModel::failed, this,
            &TVKDownloadAndInstallSoftwareViewController::installationDidFail);
}

TVKDownloadAndInstallSoftwareViewController::~TVKDownloadAndInstallSoftwareViewController() {
    dismissErrorAlert();
    delete errorAlert_.data();
    if (agentManager_)
        agentManager_->removeTerminationAgent(this);
    // The list was made over the model's installation controller, so it goes while the model still
    // exists, and before the packages are deleted.
    installationView_.reset();
    deleteDownloadedFiles();
}

void TVKDownloadAndInstallSoftwareViewController::deleteDownloadedFiles() {
    // The cache may be absent, and then there is nothing to delete.
    if (TVKSoftwareDownloadCache *cache = context_.models().downloadCache())
        cache->deleteAllFiles();
}

QWidget *TVKDownloadAndInstallSoftwareViewController::loadView() {
    auto *view = new QWidget;
    Ui::TVKDownloadAndInstallSoftwareViewController ui;
    ui.setupUi(view);
    const TVKFontsCollection &fonts = TVKFontsCollection::sharedCollection();
    ui.titleLabel->setText(model_.screenTitle());
    ui.titleLabel->setFont(fonts.headerFont());
    ui.descriptionLabel->setText(model_.screenDescription());
    ui.descriptionLabel->setFont(fonts.descriptionRegularFont());
    // The ui object is local and ends with this method, so the container is kept in a member. Its
    // layout is made here because placeViewIntoContainer adds to it without a check.
    container_ = ui.container;
    auto *layout = new QVBoxLayout(container_);
    layout->setContentsMargins(0, 0, 0, 0);
    return view;
}

void TVKDownloadAndInstallSoftwareViewController::viewDidLoad() {
    TVKNavigationChildController::viewDidLoad();
}

void TVKDownloadAndInstallSoftwareViewController::performInitialInstallationActivityWithCompletion(
    std::function<void(const std::optional<Error> &)> completion) {
    // viewWillAppear makes a list only when none is held. Dropping the old one here lets the next
    // appearance build one for the installation controller that the model holds by then.
    installationView_.reset();
    model_.performInitialInstallationActivityWithCompletion(std::move(completion));
}

void TVKDownloadAndInstallSoftwareViewController::cancelInitialInstallationActivity() {
    model_.cancelInitialInstallationActivity();
}

void TVKDownloadAndInstallSoftwareViewController::placeViewIntoContainer(QWidget *view) {
    if (!container_ || !view)
        return;
    // The old content goes; the new fills the container.
    for (QWidget *old : container_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (old != view)
            old->hide();
    container_->layout()->addWidget(view);
    view->show();
}

void TVKDownloadAndInstallSoftwareViewController::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    // The stored manager doubles as the mark of being registered, so a repeated appearance adds
    // the agent only once. viewWillDisappear clears it, which lets the next appearance register
    // again.
    if (navigationController() && !agentManager_) {
        agentManager_ = &navigationController()->terminationManager();
        agentManager_->addTerminationAgent(this);
    }
    if (TVKSoftwareInstallationModel *installation = model_.installationController()) {
        if (!installationView_) {
            installationView_ = std::make_unique<TVKSoftwareInstallationViewController>(*installation);
            // The stall time reaches the list only at its creation, so it must be set before the
            // first appearance that makes one.
            if (stallTimeout_)
                installationView_->setInstallationStallTimeout(*stallTimeout_);
        }
        // Called for its effect: loadView sets container_, and without a container
        // placeViewIntoContainer would return without showing the list.
        view();
        placeViewIntoContainer(installationView_->view());
    }
    model_.screenWillAppear();
}

void TVKDownloadAndInstallSoftwareViewController::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    model_.screenDidAppear();
}

void TVKDownloadAndInstallSoftwareViewController::viewWillBeRemoved() {
    TVKNavigationChildController::viewWillBeRemoved();
    // Removal from the stack also stops the manager's software setup. A screen made for a printer
    // alone has no manager and skips this.
    if (const auto &manager = model_.NimboSetupManager())
        manager->cancelSetupDeviceSoftware();
}

void TVKDownloadAndInstallSoftwareViewController::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    model_.screenWillDisappear();
    dismissErrorAlert();
    if (agentManager_) {
        // The manager is kept from registration, so the agent can be taken off without asking for
        // the navigation controller again.
        agentManager_->removeTerminationAgent(this);
        agentManager_ = nullptr;
    }
}

void TVKDownloadAndInstallSoftwareViewController::viewDidDisappear(bool animated) {
    TVKNavigationChildController::viewDidDisappear(animated);
    deleteDownloadedFiles();
}

void TVKDownloadAndInstallSoftwareViewController::prepareForAppTermination() {
    TVKNavigationChildController::prepareForAppTermination();
    dismissErrorAlert();
}

int TVKDownloadAndInstallSoftwareViewController::terminationManagerShouldTerminate(
    TVKAppTerminationManager *) {
    // Refusing to quit during an installation is the part of canTerminate, which asks the model;
    // this answer itself does not depend on the state.
    return TerminateNow;
}

void TVKDownloadAndInstallSoftwareViewController::displayNextController() {
    // The printer's software information is refreshed before the push, so the next screen is
    // entered after the update. It happens even when there is no next screen to show.
    if (model_.printer())
        model_.printer()->updateInfoWithInstalledSoftware();
    TVKNavigationController *navigation = navigationController();
    if (!nextController_ || !navigation)
        return;
    // Keeps this screen alive until the stack has let go of it.
    const TVKNavigationChildControllerPtr self = navigation->topController();
    navigation->pushChildController(nextController_, true);
    if (self && self.get() == this)
        navigation->forgetChildController(self);
}

void TVKDownloadAndInstallSoftwareViewController::installationDidFail(const Error &error) {
    // The alert is answered later from the event loop, when the screen may be gone; the guarded
    // pointer turns the answer into nothing in that case.
    const QPointer<TVKDownloadAndInstallSoftwareViewController> self(this);
    presentErrorAlert(error, [self](qint64) {
        if (!self)
            return;
        // The list goes before the controller it was made over. With both gone, a later try starts
        // from a new controller and a new list.
        self->installationView_.reset();
        self->model_.dropInstallationController();
        if (TVKNavigationController *navigation = self->navigationController())
            navigation->popChildControllerAimated(true);
    });
}

void TVKDownloadAndInstallSoftwareViewController::presentErrorAlert(
    const Error &error, std::function<void(qint64 returnCode)> completion) {
    // One alert at a time: while one is visible, a further error is dropped, its completion is not
    // called and the downloads are left as they are.
    if (errorAlert_ && errorAlert_->isVisible())
        return;
    QWidget *window = navigationController() ? navigationController()->window() : nullptr;
    delete errorAlert_.data();
    const TVKDownloadAndInstallSoftwareModel::AlertTexts texts =
        TVKDownloadAndInstallSoftwareModel::alertTextsForError(error);
    // Remembered because dismissErrorAlert has to close the sheet in the window that shows it,
    // even if the screen has left its stack by then.
    errorAlertWindow_ = window;
    // Without a window (the screen in no stack) there is nothing to show the error on, and
    // nothing answers. The informative text may carry the package tool's own words: the alert
    // shows them as they are.
    if (window) {
        const QPointer<TVKDownloadAndInstallSoftwareViewController> self(this);
        errorAlert_ = presentAlert(
            window, TVKAlertContent{texts.message, texts.informativeText, {localized(QStringLiteral("OK"))}},
            [self, completion = std::move(completion)](qint64 code) {
                // The alert deletes itself.
                if (self)
                    self->errorAlert_ = nullptr;
                // The member is cleared before the completion runs, since the completion may pop
                // this screen and so reach dismissErrorAlert again.
                if (completion)
                    completion(code);
            });
    }
    // After an authorization error the downloaded packages stay for the next try.
    if (TVKDownloadAndInstallSoftwareModel::deletesDownloadsAfterError(error))
        deleteDownloadedFiles();
}

void TVKDownloadAndInstallSoftwareViewController::dismissErrorAlert() {
    if (errorAlert_ && errorAlert_->isVisible())
        errorAlert_->com_qz_tarvik_closeSheetInWindow(errorAlertWindow_);
    if (errorAlert_) {
        // Deletion waits for the event loop, so an alert whose own code is still running is not
        // destroyed under it. With the pointer cleared, a second call does nothing.
        errorAlert_->deleteLater();
        errorAlert_ = nullptr;
    }
}

} // namespace pravon
