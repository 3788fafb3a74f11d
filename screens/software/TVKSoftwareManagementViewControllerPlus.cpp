/*
 * Runs the software step of the setup: it loads the software list when the screen appears, shows
 * it for ticking, and on Continue builds the screens that follow. The model holds the state and
 * decides what may happen; its signals come back to refresh(), which updates the widgets, and to
 * the functions that show the selection or a failure. On Continue with ticked software, the
 * download screen is first prepared while this screen stays up, and is pushed when its completion
 * reports no error. Disappearing stops the loading and closes the alert, and appearing again
 * starts with an empty container and a new selection.
 */
#include "screens/software/TVKSoftwareManagementViewControllerPlus.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKMouseHoverLinkButton.h"
#include "controls/TVKProgressIndicator.h"
#include "discovery/printer/ITVKPrinter.h"
#include "navigation/TVKNavigationController.h"
#include "platform/foundation/Log.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/software/TVKSoftwareManagementScreenMaker.h"
#include "ui_SoftwareManagementViewPlus.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QTimer>

namespace pravon {

namespace {

using Model = TVKSoftwareManagementModel;

constexpr int kFadeOutMs = 750;

} // namespace

QUrl TVKSoftwareManagementViewControllerPlus::supportPageURL() const {
    const QString stored = context_.models().stringSetting(SupportPageURLKey);
    // An empty setting gives the default page, and so does a stored value with another scheme,
    // such as file or ftp, or with none. QUrl keeps the scheme in lower case, so HTTPS in the
    // setting passes the comparison too.
    const QUrl url(stored.isEmpty() ? DefaultSupportPageURL : stored);
    // Only a plain web address is opened.
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        return url;
    return QUrl(DefaultSupportPageURL);
}

QString TVKSoftwareManagementViewControllerPlus::supportPageTitle() const {
    const QString stored = context_.models().stringSetting(SupportPageTitleKey);
    return stored.isEmpty() ? DefaultSupportPageTitle : stored;
}

TVKSoftwareManagementViewControllerPlus::TVKSoftwareManagementViewControllerPlus(
    const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer, Options options)
    : context_(context), options_(std::move(options)) {
    // Made in the body, after options_ has been filled, because the model takes its loader factory
    // from there. This constructor passes a printer and no manager; the other one does the
    // reverse.
    model_ = std::make_unique<Model>(context_.models(), std::move(printer), nullptr, options_.makeLoader);
    connectModel();
}

TVKSoftwareManagementViewControllerPlus::TVKSoftwareManagementViewControllerPlus(
    const TVKScreenContext &context, std::shared_ptr<TVKNimboSetupManager> manager, Options options)
    : context_(context), options_(std::move(options)) {
    model_ = std::make_unique<Model>(context_.models(), nullptr, std::move(manager), options_.makeLoader);
    connectModel();
}

TVKSoftwareManagementViewControllerPlus::~TVKSoftwareManagementViewControllerPlus() {
    // Only forgotten, not called: destroying the screen does not run the cancel function.
    cancelPreparation_ = nullptr;
    delete errorAlert_.data();
    selection_.reset();
}

void TVKSoftwareManagementViewControllerPlus::connectModel() {
    // The maker is dereferenced without a check wherever a screen is built, so the default has to
    // be in place before a model signal can lead there. Both constructors finish with this
    // function.
    if (!options_.maker)
        options_.maker = std::make_shared<TVKSoftwareManagementScreenMaker>();
    connect(model_.get(), &Model::stateChanged, this, &TVKSoftwareManagementViewControllerPlus::refresh);
    connect(model_.get(), &Model::messageChanged, this, &TVKSoftwareManagementViewControllerPlus::refresh);
    connect(model_.get(), &Model::navigationValuesChanged, this,
            &TVKSoftwareManagementViewControllerPlus::refresh);
    connect(model_.get(), &Model::continueActionTitleChanged, this,
            &TVKSoftwareManagementViewControllerPlus::continueActionTitleChanged);
    connect(model_.get(), &Model::selectionRequested, this,
            &TVKSoftwareManagementViewControllerPlus::showSelection);
    connect(model_.get(), &Model::loadFailed, this,
            &TVKSoftwareManagementViewControllerPlus::showLoadFailure);
    connect(model_.get(), &Model::switchToScanTestRequested, this,
            &TVKSoftwareManagementViewControllerPlus::switchToScanTestPageController);
}

// --- View ---

QWidget *TVKSoftwareManagementViewControllerPlus::loadView() {
    auto *view = new QWidget;
    Ui::SoftwareManagementViewPlus ui;
    ui.setupUi(view);
    auto &fonts = TVKFontsCollection::sharedCollection();
    // refresh() takes a set rootView_ as the sign that the widgets exist. Model signals are
    // connected from construction on, so refresh() can run before the view is loaded and must then
    // leave the widgets alone.
    rootView_ = view;
    progressView_ = ui.progressView;
    progressIndicator_ = ui.progressIndicator;
    messageTextField_ = ui.messageTextField;
    credentialsTextField_ = ui.credentialsRequiredField;
    container_ = ui.container;
    supportLinkButton_ = ui.supportLinkButton;

    ui.titleField->setText(Model::screenTitle());
    ui.titleField->setFont(fonts.headerFont());
    ui.descriptionField->setText(Model::screenDescription());
    ui.descriptionField->setFont(fonts.descriptionRegularFont());
    ui.loadingStatusField->setText(Model::infoLoadingStatusTitle());
    progressIndicator_->setAccessibleName(Model::infoLoadingStatusTitle());
    credentialsTextField_->setText(Model::credentialsRequiredString());
    credentialsTextField_->setFont(fonts.descriptionRegularFont());
    messageTextField_->setFont(fonts.descriptionRegularFont());
    supportLinkButton_->setFocusPolicy(Qt::StrongFocus);
    // The handler looks the address up at each click, so a setting that changed while the screen
    // was open is respected. The button's title, in contrast, is read once in viewDidLoad.
    connect(supportLinkButton_, &QAbstractButton::clicked, this,
            [this] { openSupportLink(supportLinkButton_); });

    // Old content fades out above or below the new one, both filling the container.
    auto *stack = new QStackedLayout(container_);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    return view;
}

void TVKSoftwareManagementViewControllerPlus::viewDidLoad() {
    TVKNavigationChildController::viewDidLoad();
    messageTextField_->hide();
    supportLinkButton_->hide();
    supportLinkButton_->setText(supportPageTitle());
    supportLinkButton_->setAccessibleName(supportPageTitle());
    refresh();
}

void TVKSoftwareManagementViewControllerPlus::refresh() {
    // Brings the widgets in line with the model and reports changes of Continue and Back. It works
    // from the model's present state alone, so it may be called at any time and as often as
    // needed.
    if (rootView_) {
        const bool loading = model_->progressWheelVisible();
        progressView_->setVisible(loading);
        progressIndicator_->setState(loading ? 1 : 0);
        credentialsTextField_->setVisible(model_->credentialsRequiredTextVisible());
        messageTextField_->setText(model_->message());
        messageTextField_->setVisible(!model_->message().isEmpty());
        supportLinkButton_->setVisible(!model_->message().isEmpty() && model_->supportLinkShown());
        // A container that still holds a widget stays visible even when the state is no longer
        // SelectionShown; hiding it at once would cut off content that is fading out.
        container_->setVisible(model_->state() == Model::SelectionShown || container_->layout()->count() > 0);
    }
    if (model_->canContinue() != lastCanContinue_) {
        // The new value is stored before the signal goes out, so a slot that leads back into
        // refresh() does not cause a second signal. Going from false to true emits once, and
        // further calls with true emit nothing.
        lastCanContinue_ = model_->canContinue();
        emit canContinueChanged();
    }
    if (model_->canGoBack() != lastCanGoBack_) {
        lastCanGoBack_ = model_->canGoBack();
        emit canGoBackChanged();
    }
}


void TVKSoftwareManagementViewControllerPlus::cleanContainer(bool animated) {
    if (!container_)
        return;
    // The list is taken once, up front, and covers direct child widgets only: their own children
    // go with them, and the container's layout, which is not a widget, stays for the next content.
    const QList<QWidget *> subviews =
        container_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // The immediate form is for moments when nothing may linger, such as appearing, disappearing
    // and reloading after an error; the animated form is used when new content takes the old one's
    // place.
    if (!animated) {
        for (QWidget *subview : subviews)
            delete subview;
        container_->update();
        return;
    }
    // The container owns the animation group, so a fade that is still running ends with the
    // container.
    auto *group = new QParallelAnimationGroup(container_);
    for (QWidget *subview : subviews) {
        auto *effect = new QGraphicsOpacityEffect(subview);
        effect->setOpacity(1.0);
        subview->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", group);
        fade->setDuration(kFadeOutMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        group->addAnimation(fade);
    }
    // Guarded pointers are needed because a widget can be deleted while it fades, for example by
    // cleanContainer(false) when the screen disappears. Its entry is then null, and deleting null
    // does nothing.
    QList<QPointer<QWidget>> fading(subviews.begin(), subviews.end());
    QPointer<QWidget> container = container_;
    connect(group, &QAbstractAnimation::finished, container_, [fading, container] {
        for (const QPointer<QWidget> &subview : fading)
            delete subview.data();
        if (container)
            container->update();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVKSoftwareManagementViewControllerPlus::placeViewIntoContainer(QWidget *view) {
    if (!container_ || !view)
        return;
    // This must come before addWidget: the fade covers the children present at this moment, so a
    // view added earlier would fade out and be deleted with the old content.
    cleanContainer(true);
    container_->layout()->addWidget(view);
    // Old and new content overlap during the fade, so the new view is put on top, where it
    // receives the mouse.
    view->raise();
    view->show();
    container_->show();
}

void TVKSoftwareManagementViewControllerPlus::showSelection() {
    selection_ = options_.maker->makeSelection();
    if (!selection_)
        return;
    QPointer<TVKSoftwareManagementViewControllerPlus> self(this);
    selection_->setSelectionChangedHandler([self] {
        // selection_ is tested as well as the screen, because reset() empties the pointer before
        // it destroys the selection, and a change reported during that destruction must not be
        // followed.
        if (self && self->selection_)
            self->model_->setSelectionHasTicks(self->selection_->isSelected());
    });
    placeViewIntoContainer(selection_->view());
    selection_->setComponents(model_->mainList());
    // Passes on the initial ticks explicitly, so the model's view of them is right even if filling
    // the list did not trigger the handler.
    model_->setSelectionHasTicks(selection_->isSelected());
}

// --- Appearing and disappearing ---

void TVKSoftwareManagementViewControllerPlus::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    // The container's widgets are deleted before the selection that provided the view, which the
    // adapter allows for. Ticks from an earlier visit are lost here, since the next list gets a
    // new selection.
    cleanContainer(false);
    selection_.reset();
    model_->prepareForLoading();
    refresh();
}

void TVKSoftwareManagementViewControllerPlus::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    // Loading starts here rather than in viewWillAppear, which only prepares the model and the
    // widgets, so the request begins once the screen is on show.
    model_->setVisible(true);
    startLoadingInfo();
}

void TVKSoftwareManagementViewControllerPlus::startLoadingInfo() {
    model_->startLoadingInfo();
    refresh();
}

void TVKSoftwareManagementViewControllerPlus::viewWillBeRemoved() {
    TVKNavigationChildController::viewWillBeRemoved();
    model_->viewWillBeRemoved();
}

void TVKSoftwareManagementViewControllerPlus::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    model_->setVisible(false);
    // A pending Try Again does not run once the screen goes.
    for (QTimer *timer : findChildren<QTimer *>(QStringLiteral("tryAgain"), Qt::FindDirectChildrenOnly))
        delete timer;
    // The load is cancelled and the alert closed before the screen is gone; the loader itself is
    // dropped later, in viewDidDisappear.
    model_->cancelLoading();
    dismissErrorAlert();
}

void TVKSoftwareManagementViewControllerPlus::viewDidDisappear(bool animated) {
    TVKNavigationChildController::viewDidDisappear(animated);
    model_->dropLoader();
    cleanContainer(false);
    // The widgets exist only if the view was loaded, and they may have been deleted with it, so
    // both are checked before use.
    if (messageTextField_)
        messageTextField_->hide();
    if (supportLinkButton_)
        supportLinkButton_->hide();
}

void TVKSoftwareManagementViewControllerPlus::prepareForAppTermination() {
    TVKNavigationChildController::prepareForAppTermination();
    dismissErrorAlert();
}

void TVKSoftwareManagementViewControllerPlus::dismissErrorAlert() {
    if (!errorAlert_)
        return;
    TVKAlert *alert = errorAlert_;
    // The member is emptied before the sheet is closed, so code that runs during the close already
    // finds no alert. The local pointer keeps the alert reachable, and its deletion waits for the
    // event loop.
    errorAlert_ = nullptr;
    alert->com_qz_tarvik_closeSheetInWindow(hostWindow());
    alert->deleteLater();
}

// --- Support link ---

void TVKSoftwareManagementViewControllerPlus::openSupportLink(QObject *) {
    const QUrl url = supportPageURL();
    // The failure handler captures the address by value and not the screen, so it can still run
    // after the screen is gone. A failure is written to the log and not shown to the user.
    context_.openURL(url, [url](const QString &reason) {
        Log::write(LogLevel::Error,
                   QStringLiteral("Cannot open the support page %1: %2").arg(url.toDisplayString(), reason));
    });
}

// --- Load failure ---

void TVKSoftwareManagementViewControllerPlus::showLoadFailure() {
    // A load failure replaces an alert that is still open, whereas presentErrorAlert() leaves an
    // open one in place and drops the new error.
    delete errorAlert_.data();
    const Model::AlertText text = Model::loadingErrorAlert();
    refresh();
    QPointer<TVKSoftwareManagementViewControllerPlus> self(this);
    errorAlert_ = presentAlert(
        hostWindow(), TVKAlertContent{text.message, text.informativeText, text.buttons}, [self](qint64 code) {
            if (!self)
                return;
            self->errorAlert_ = nullptr;
            // The first button means another try; any other answer leaves the screen by popping
            // it.
            if (code == TVKAlert::com_qz_tarvik_firstButtonReturn()) {
                self->model_->prepareForLoading();
                // On the next turn of the event loop; the screen's disappearance cancels it.
                auto *retry = new QTimer(self.data());
                // viewWillDisappear finds the pending retry by this name among the direct
                // children, so the two strings must match and the timer must stay a child of the
                // screen.
                retry->setObjectName(QStringLiteral("tryAgain"));
                retry->setSingleShot(true);
                connect(retry, &QTimer::timeout, self.data(), [self, retry] {
                    retry->deleteLater();
                    if (self)
                        self->startLoadingInfo();
                });
                retry->start(0);
                return;
            }
            if (self->navigationController())
                self->navigationController()->popChildControllerAimated(true);
        });
}

// --- Continue ---

TVKNavigationChildControllerPtr
TVKSoftwareManagementViewControllerPlus::makeFinishConfigurationController(bool softwareInstalled) {
    // With a manager the manager's completion decides what ends the setup.
    if (model_->setupManager())
        return nullptr;
    // Reached only without a manager, and reports the setup as complete. The finish screens made
    // directly in displayNextController() report it as incomplete.
    return options_.maker->makeFinish(context_, model_->printer(), true, softwareInstalled);
}

TVKNavigationChildControllerPtr TVKSoftwareManagementViewControllerPlus::makeNextController() {
    // Builds the screens that follow from the last to the first, since each takes its successor
    // when it is made. With a ticked row and a plan that asks for everything, finish is made
    // first, then reminders, test, local task and download, and the user meets them in the
    // opposite order. The result is the first screen he sees.
    const QList<TVKSoftwareComponent> ticked =
        selection_ ? selection_->selectedComponents() : QList<TVKSoftwareComponent>();
    const Model::ChainPlan plan = model_->chainPlan(!ticked.isEmpty());
    const auto &manager = model_->setupManager();
    const auto &device = model_->printer();
    ITVKSoftwareManagementScreenMaker &maker = *options_.maker;

    // May be null, either because the plan has no finish screen or because a manager decides the
    // ending. The null is then passed on as the next screen.
    TVKNavigationChildControllerPtr finish =
        plan.finishScreen ? makeFinishConfigurationController(plan.finishSoftwareInstalled) : nullptr;
    // If no reminders screen can be made, finish stays as it was and the chain simply goes on
    // without reminders.
    if (plan.reminders && model_->extraTierComponents())
        if (auto reminders = maker.makeReminders(context_, manager, *model_->extraTierComponents(), finish))
            finish = std::move(reminders);
    TVKNavigationChildControllerPtr test = plan.testScreen == Model::ChainPlan::TestScreen::Connect
                                               ? maker.makeConnect(context_, device, manager, finish)
                                               : maker.makeScanTest(context_, device, manager, finish);
    TVKNavigationChildControllerPtr local = test;
    if (plan.localSetupTask) {
        // The function holds the test screen itself, so it stays alive until the task screen asks
        // for it. If no task screen can be made, local remains the test screen.
        if (auto screen = maker.makeLocalSetupTask(context_, manager, [test] { return test; }))
            local = std::move(screen);
    } else if (plan.startLocalTaskResolve) {
        // Building the chain is not free of effects: when the plan has no task screen but wants
        // the task resolved, that work is started here.
        model_->startLocalTaskResolve();
    }
    if (!plan.downloadAndInstall)
        return local;
    // The result goes into the member as well as being returned, because displayNextController()
    // needs the preparation functions and not just the screen. An empty result while rows are
    // ticked is how it notices that the installation cannot go ahead.
    pendingInstallation_ = maker.makeDownloadAndInstall(context_, device, manager, ticked, local,
                                                        model_->supportedFallbackURLSchemes());
    return pendingInstallation_ ? pendingInstallation_->screen : nullptr;
}

void TVKSoftwareManagementViewControllerPlus::displayNextController() {
    if (!navigationController() || !canContinue())
        return;
    ITVKSoftwareManagementScreenMaker &maker = *options_.maker;
    TVKNavigationChildControllerPtr next;
    // Cleared first, so that a value found after makeNextController() comes from this press of
    // Continue and not from an earlier one.
    pendingInstallation_.reset();
    switch (model_->continueKind()) {
    case Model::ContinueKind::ManagerCompletion: {
        const auto &manager = model_->setupManager();
        (void)manager->isPrinterKytoCapable();
        next = maker.makeSetupCompletion(context_, manager,
                                         manager->makeControllerForSetupCompletionWithoutDeviceQueue());
        // When the manager's step yields no screen, the setup still ends on a finish screen,
        // marked as incomplete and with no statement about installed software.
        if (!next)
            next = maker.makeFinish(context_, model_->printer(), false, std::nullopt);
        break;
    }
    case Model::ContinueKind::FinishIncomplete:
        next = maker.makeFinish(context_, model_->printer(), false, std::nullopt);
        break;
    case Model::ContinueKind::Chain: {
        // Noted before the chain is built, to tell two cases apart later: nothing was ticked, so
        // having no installation is normal, or something was ticked and the download screen could
        // not be made.
        const bool installing = selection_ && !selection_->selectedComponents().isEmpty();
        next = makeNextController();
        if (installing && !pendingInstallation_) {
            presentInstallationUnavailable();
            return;
        }
        if (pendingInstallation_) {
            TVKInstallationScreen installation = std::move(*pendingInstallation_);
            // Moving the content out leaves the optional engaged, so it has to be reset
            // explicitly, or it would still count as a pending installation.
            pendingInstallation_.reset();
            displayDownloadAndInstallSoftwareViewController(std::move(installation));
            return;
        }
        break;
    }
    }
    if (next)
        navigationController()->pushChildController(next, true);
}

void TVKSoftwareManagementViewControllerPlus::displayDownloadAndInstallSoftwareViewController(
    TVKInstallationScreen installation) {
    // The download screen is held here only while it prepares; its completion finds it here.
    preparingScreen_ = installation.screen;
    cancelPreparation_ = [cancel = installation.cancelInitialInstallationActivity] {
        if (cancel)
            cancel();
    };
    // The screen and the cancel function are stored before the preparation starts, because the
    // completion checks for the screen and may arrive while the start call is still running.
    model_->setInstallationPreparationInProgress(true);
    QPointer<TVKSoftwareManagementViewControllerPlus> self(this);
    // Without a start function no completion would ever come, so the state set above is taken back
    // at once and the case is treated as a failed installation.
    if (!installation.performInitialInstallationActivity) {
        cancelPreparation_ = nullptr;
        preparingScreen_.reset();
        model_->setInstallationPreparationInProgress(false);
        presentInstallationUnavailable();
        return;
    }
    installation.performInitialInstallationActivity([self](const std::optional<Error> &error) {
        // An empty preparingScreen_ means that the preparation was given up with Back or has
        // already completed, so a late or repeated completion is ignored.
        if (!self || !self->preparingScreen_)
            return;
        // The local variable keeps the screen alive until it is pushed. All preparation state is
        // cleared before the outcome is handled, so both the alert and the push start from an idle
        // screen. After an error the screen is released when this function returns.
        TVKNavigationChildControllerPtr screen = std::move(self->preparingScreen_);
        self->preparingScreen_.reset();
        self->cancelPreparation_ = nullptr;
        self->model_->setInstallationPreparationInProgress(false);
        if (error) {
            self->presentErrorAlert(*error);
            return;
        }
        if (self->navigationController())
            self->navigationController()->pushChildController(screen, true);
    });
}

bool TVKSoftwareManagementViewControllerPlus::handleBackButtonPressed(QObject *sender) {
    // A stored cancel function also serves as the sign that a preparation is under way: it is set
    // when one starts and cleared when it completes. The Back press itself is handled by the base
    // class in either case.
    if (cancelPreparation_) {
        const std::function<void()> cancel = std::move(cancelPreparation_);
        cancelPreparation_ = nullptr;
        preparingScreen_.reset();
        cancel();
        model_->setInstallationPreparationInProgress(false);
    }
    return TVKNavigationChildController::handleBackButtonPressed(sender);
}

void TVKSoftwareManagementViewControllerPlus::presentErrorAlert(const Error &error) {
    if (errorAlert_)
        return;
    const Model::AlertText text = Model::installationErrorAlert(error);
    QPointer<TVKSoftwareManagementViewControllerPlus> self(this);
    errorAlert_ = presentAlert(
        hostWindow(), TVKAlertContent{text.message, text.informativeText, text.buttons}, [self](qint64) {
            if (!self)
                return;
            // Whatever button is chosen, the old list and its ticks are discarded and the software
            // information is loaded again, so the user chooses anew after a failed installation.
            self->errorAlert_ = nullptr;
            self->cleanContainer(false);
            self->selection_.reset();
            self->startLoadingInfo();
        });
}

void TVKSoftwareManagementViewControllerPlus::presentInstallationUnavailable() {
    // No download-and-install screen could be made for the ticked software: the installation
    // fails as any other would, and the list is loaded again.
    presentErrorAlert(Error(QStringLiteral("com.qz.software_installation"), 5,
                            {{QStringLiteral("InstallerErrorMessage"),
                              QStringLiteral("The installation could not be prepared")}}));
}

void TVKSoftwareManagementViewControllerPlus::switchToScanTestPageController() {
    TVKNavigationChildControllerPtr next = makeNextController();
    // Takes this screen's place instead of being pushed over it, so this screen does not stay
    // beneath the new one. Without a next screen or a navigation controller, nothing changes on
    // display.
    if (next && navigationController())
        navigationController()->replaceTopWithChildController(next);
}

} // namespace pravon
