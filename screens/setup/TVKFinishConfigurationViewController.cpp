#include "screens/setup/TVKFinishConfigurationViewController.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "controls/TVKBoldMarkerText.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKPlainText.h"
#include "controls/TVKViewExtensions.h"
#include "navigation/ITVKNavigationHost.h"
#include "navigation/TVKAlert.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "platform/desktop/DesktopEntry.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/TVKTransitionViewController.h"
#include "websetup/launcher/ITVKUtilityLauncher.h"

#include "ui_FinishConfigurationView.h"

#include <QDesktopServices>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace pravon {

namespace {

QString boldMarkedHtml(const QString &text) {
    QTextDocument document;
    com_qz_tarvik_descriptionBySubstitutingBoldMarker(text).applyTo(document);
    return document.toHtml();
}

// The icon of the application whose desktop file is at `application`.
QIcon applicationIcon(const QUrl &application) {
    const Result<DesktopEntry> entry = DesktopEntry::load(application.toLocalFile());
    if (!entry || entry.value().icon().isEmpty())
        return {};
    const QString icon = entry.value().icon();
    return QDir::isAbsolutePath(icon) ? QIcon(icon) : QIcon::fromTheme(icon);
}

// A launcher that finds no utility.
class NoUtilityLauncher : public ITVKUtilityLauncher {
public:
    QUrl utilityURL() override { return {}; }
    void launchWithURL(const QUrl &, std::function<void()>, std::function<void(bool)> completion) override {
        if (completion)
            completion(false);
    }
};

} // namespace

TVKFinishConfigurationViewController::Ptr
TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
    const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer, bool setupIsComplete,
    bool softwareIsInstalled, bool launchUtility, QList<QUrl> URLsToOpen) {
    Ptr screen = make<TVKFinishConfigurationViewController>(context, std::move(printer));
    screen->model_.setSetupComplete(setupIsComplete);
    screen->model_.setSoftwareInstalled(softwareIsInstalled);
    screen->model_.setShouldLaunchUtility(launchUtility);
    screen->model_.setURLsToOpen(std::move(URLsToOpen));
    return screen;
}

TVKFinishConfigurationViewController::Ptr
TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
    const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer, bool setupIsComplete,
    bool launchUtility, QList<QUrl> URLsToOpen) {
    return finishConfigurationViewControllerWithPrinter(
        context, std::move(printer), setupIsComplete, setupIsComplete, launchUtility, std::move(URLsToOpen));
}

TVKFinishConfigurationViewController::Ptr
TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
    const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer, bool setupIsComplete,
    bool softwareIsInstalled) {
    return finishConfigurationViewControllerWithPrinter(context, std::move(printer), setupIsComplete,
                                                        softwareIsInstalled, softwareIsInstalled, {});
}

TVKFinishConfigurationViewController::Ptr
TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
    const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer, bool setupIsComplete) {
    return finishConfigurationViewControllerWithPrinter(context, std::move(printer), setupIsComplete,
                                                        setupIsComplete, setupIsComplete, {});
}

TVKFinishConfigurationViewController::TVKFinishConfigurationViewController(
    const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> printer)
    : context_(context), model_(context.models(), std::move(printer)) {
    connect(&model_, &TVKFinishConfigurationModel::transitionInProgressChanged, this,
            &TVKFinishConfigurationViewController::transitionDidChange);
}

TVKFinishConfigurationViewController::~TVKFinishConfigurationViewController() {
    // The hand-over view stops while the views it animates are still there.
    transitionViewController_.reset();
    // The presentations not shown and the toolbar not taken by the stack are still ours.
    for (QWidget *view : {congratulationsView_.data(), QZUtilityView_.data(), continueOnlineView_.data(),
                          doneToolbarView_.data()})
        if (view && !view->parent())
            delete view;
    // The alert hangs from the main window, which outlives the screen: it goes with the screen.
    closeFailureAlert();
    delete failureAlert_.data();
}

void TVKFinishConfigurationViewController::closeFailureAlert() {
    if (failureAlert_ && failureAlert_->isVisible())
        failureAlert_->com_qz_tarvik_closeSheetInWindow(failureAlertWindow_);
}

ITVKUtilityLauncher &TVKFinishConfigurationViewController::launcher() const {
    // Without the context's launcher there is no utility to hand over to.
    static NoUtilityLauncher none;
    ITVKUtilityLauncher *launcher = context_.models().utilityLauncher();
    return launcher ? *launcher : none;
}

QWidget *TVKFinishConfigurationViewController::loadView() {
    auto *view = new QWidget;
    Ui::FinishConfigurationView ui;
    ui.setupUi(view);
    rootView_ = view;
    congratulationsView_ = ui.congratulationsView;
    QZUtilityView_ = ui.QZUtilityView;
    continueOnlineView_ = ui.continueOnlineView;
    doneToolbarView_ = ui.doneToolbarView;
    doneToolbarBackButton_ = ui.doneToolbarBackButton;
    doneToolbarDoneButton_ = ui.doneToolbarDoneButton;
    transitionContainer_ = ui.transitionContainer;
    transitionLabel_ = ui.transitionLabel;
    // The presentations and the toolbar leave the loaded layout: one presentation at a time goes
    // into the root view, the toolbar into the stack's toolbar area.
    for (QWidget *part : {congratulationsView_.data(), QZUtilityView_.data(), continueOnlineView_.data(),
                          doneToolbarView_.data()}) {
        view->layout()->removeWidget(part);
        part->setParent(nullptr);
        part->hide();
    }
    view->layout()->setContentsMargins(0, 0, 0, 0);

    auto &fonts = TVKFontsCollection::sharedCollection();
    const auto title = [&](QLabel *label, const QString &text) {
        label->setFont(fonts.headerFont());
        label->setText(text);
    };
    const auto description = [&](QLabel *label, const QString &text) {
        label->setFont(fonts.descriptionRegularFont());
        label->setText(text);
    };
    title(ui.congratulationsTitleLabel, TVKFinishConfigurationModel::completeConfigurationTitle());
    description(ui.congratulationsDescriptionLabel,
                TVKFinishConfigurationModel::completeConfigurationDescription());
    title(ui.utilityTitleLabel, TVKFinishConfigurationModel::continueWithUtilityTitle());
    description(ui.utilityDescriptionLabel, TVKFinishConfigurationModel::continueWithUtilityDescription());
    title(ui.onlineTitleLabel, TVKFinishConfigurationModel::continueOnlineTitle());
    description(ui.onlineDescriptionLabel, model_.continueOnlineDescription());
    transitionLabel_->setFont(fonts.descriptionSmallFont());
    transitionLabel_->setText(TVKFinishConfigurationModel::transitionText());
    // The toolbar's buttons stand for Back and Continue: each has its first letter as mnemonic.
    doneToolbarBackButton_->setText(QLatin1Char('&') + TVKPlainText::buttonTitle(TVKFinishConfigurationModel::backTitle()));
    doneToolbarDoneButton_->setDefault(true);
    connect(doneToolbarBackButton_, &QPushButton::clicked, this,
            [this] { onPreviousStepRequested(doneToolbarBackButton_); });
    connect(doneToolbarDoneButton_, &QPushButton::clicked, this,
            [this] { onDoneRequested(doneToolbarDoneButton_); });
    awakeFromNib();
    updateViews();
    return view;
}

void TVKFinishConfigurationViewController::awakeFromNib() {
    TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(doneToolbarBackButton_,
                                                                TVKFinishConfigurationModel::backTitle());
    TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(doneToolbarDoneButton_,
                                                                TVKFinishConfigurationModel::doneTitle());
    transitionViewController_ = std::make_unique<TVKTransitionViewController>();
    QWidget *transition = transitionViewController_->view();
    auto *layout = new QVBoxLayout(transitionContainer_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(transition);
    auto &fonts = TVKFontsCollection::sharedCollection();
    auto *utilityAction = QZUtilityView_->findChild<QLabel *>(QStringLiteral("QZUtilityActionText"));
    auto *onlineAction = continueOnlineView_->findChild<QLabel *>(QStringLiteral("continueOnlineActionText"));
    for (QLabel *label : {utilityAction, onlineAction})
        label->setFont(fonts.descriptionRegularFont());
    utilityAction->setText(boldMarkedHtml(TVKFinishConfigurationModel::utilityActionText()));
    onlineAction->setText(boldMarkedHtml(TVKFinishConfigurationModel::continueOnlineActionText()));
    auto *opacity = new QGraphicsOpacityEffect(transitionLabel_);
    opacity->setOpacity(0.0);
    transitionLabel_->setGraphicsEffect(opacity);
}

double TVKFinishConfigurationViewController::transitionLabelAlpha() const {
    auto *opacity = transitionLabel_
                        ? qobject_cast<QGraphicsOpacityEffect *>(transitionLabel_->graphicsEffect())
                        : nullptr;
    return opacity ? opacity->opacity() : 0.0;
}

void TVKFinishConfigurationViewController::fadeTransitionLabel(double to, int durationMs) {
    auto *opacity = transitionLabel_
                        ? qobject_cast<QGraphicsOpacityEffect *>(transitionLabel_->graphicsEffect())
                        : nullptr;
    if (!opacity)
        return;
    auto *animation = new QPropertyAnimation(opacity, "opacity", this);
    animation->setEndValue(to);
    animation->setDuration(durationMs);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget *TVKFinishConfigurationViewController::toolbarView() {
    view();
    return doneToolbarView_;
}

void TVKFinishConfigurationViewController::updateViews() {
    if (!rootView_)
        return;
    QWidget *shown = nullptr;
    switch (model_.state()) {
    case TVKFinishConfigurationModel::None:
        break;
    case TVKFinishConfigurationModel::ThankYou:
        shown = congratulationsView_;
        break;
    case TVKFinishConfigurationModel::UtilityHandOver:
        shown = QZUtilityView_;
        break;
    case TVKFinishConfigurationModel::ContinueOnline:
        shown = continueOnlineView_;
        break;
    default:
        return;
    }
    for (QWidget *part : {congratulationsView_.data(), QZUtilityView_.data(), continueOnlineView_.data()}) {
        if (part && part != shown && part->parentWidget() == rootView_) {
            rootView_->layout()->removeWidget(part);
            part->hide();
            part->setParent(nullptr);
        }
    }
    if (shown && shown->parentWidget() != rootView_) {
        rootView_->layout()->addWidget(shown);
        shown->show();
    }
    doneToolbarDoneButton_->setText(QLatin1Char('&') + TVKPlainText::buttonTitle(model_.doneButtonTitle()));
    TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(doneToolbarDoneButton_,
                                                                model_.doneButtonTitle());
}

void TVKFinishConfigurationViewController::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    if (navigationController() && !agentManager_) {
        agentManager_ = &navigationController()->terminationManager();
        agentManager_->addTerminationAgent(this);
    }
    QUrl utility;
    model_.choosePresentation(launcher(), &utility);
    if (!utility.isEmpty() && transitionViewController_) {
        const QIcon icon = applicationIcon(utility);
        if (!icon.isNull())
            transitionViewController_->setUtilityIcon(icon);
    }
    updateViews();
}

void TVKFinishConfigurationViewController::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    model_.setTransitionInProgress(false);
}

void TVKFinishConfigurationViewController::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    closeFailureAlert();
    // The stack may have let go of the screen already (a pop): the manager registered with is kept.
    if (agentManager_) {
        agentManager_->removeTerminationAgent(this);
        agentManager_ = nullptr;
    }
}

void TVKFinishConfigurationViewController::transitionDidChange() {
    if (doneToolbarBackButton_)
        doneToolbarBackButton_->setEnabled(model_.backButtonShouldBeEnabled());
    notifyCanTerminateChanged();
}

int TVKFinishConfigurationViewController::terminationManagerShouldTerminate(TVKAppTerminationManager *) {
    return TerminateNow;
}

bool TVKFinishConfigurationViewController::canTerminate() const {
    return !model_.isTransitionInProgress();
}

std::optional<QUrl> TVKFinishConfigurationViewController::launchURL() const {
    std::optional<QRectF> frame;
    if (navigationController() && navigationController()->window())
        frame = QRectF(navigationController()->window()->frameGeometry());
    return model_.launchURL(frame);
}

void TVKFinishConfigurationViewController::onDoneRequested(QObject *sender) {
    if (model_.state() == TVKFinishConfigurationModel::UtilityHandOver)
        openQZUtility(sender);
    else
        openURLsAndClose();
}

void TVKFinishConfigurationViewController::continueOnline(QObject *) {
    openURLsAndClose();
}

void TVKFinishConfigurationViewController::openURLsAndClose() {
    for (const QUrl &url : model_.webPagesToOpen()) {
        if (urlOpener_)
            urlOpener_(url);
        else
            QDesktopServices::openUrl(url);
    }
    if (navigationController() && navigationController()->window())
        navigationController()->window()->close();
}

void TVKFinishConfigurationViewController::onPreviousStepRequested(QObject *sender) {
    model_.setTransitionInProgress(true);
    if (navigationController())
        navigationController()->onPreviousStepRequested(sender);
}

void TVKFinishConfigurationViewController::openQZUtility(QObject *) {
    if (model_.isTransitionInProgress())
        return;
    const std::optional<QUrl> url = launchURL();
    model_.setTransitionInProgress(true);
    TVKLog(LogLevel::Debug, "LaunchUtility: Opening URL: %@",
           url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("nil"));
    QPointer<TVKFinishConfigurationViewController> self(this);
    launcher().launchWithURL(
        url.value_or(QUrl()),
        [self] {
            if (!self || !self->transitionViewController_)
                return;
            self->transitionViewController_->startTransitionAnimationWithCompletionBlock([self] {
                if (self)
                    self->fadeTransitionLabel(1.0, TransitionLabelFadeInMs);
            });
        },
        [self](bool success) {
            if (self)
                self->handOverDidFinish(success);
        });
}

void TVKFinishConfigurationViewController::handOverDidFinish(bool success) {
    com_qz_SharedLogger::logFlush();
    if (success) {
        model_.setTransitionInProgress(false);
        model_.sendUtilityLaunchedEvent();
        if (navigationController() && navigationController()->host())
            navigationController()->host()->terminate();
        return;
    }
    fadeTransitionLabel(0.0, TransitionLabelFadeOutMs);
    QPointer<TVKFinishConfigurationViewController> self(this);
    auto stopped = [self] {
        if (!self)
            return;
        self->model_.setTransitionInProgress(false);
        QWidget *window = self->navigationController() ? self->navigationController()->window() : nullptr;
        // One alert at a time: a failure while it is shown shows nothing more.
        if (self->failureAlert_ && self->failureAlert_->isVisible())
            return;
        self->failureAlertWindow_ = window;
        self->failureAlert_ = presentAlert(
            window,
            TVKAlertContent{localized(QStringLiteral("Cannot open QZ Utility.")),
                            localized(QStringLiteral(
                                "Go back to the previous step and try to install the software again.")),
                            {localized(QStringLiteral("OK"))}});
    };
    if (transitionViewController_)
        transitionViewController_->stopTransitionAnimationWithCompletionBlock(stopped);
    else
        stopped();
}

} // namespace pravon
