#include "screens/setup/TVKScanTestPageController.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKLocalized.h"
#include "base/core/TVKSystemVersionHelper.h"
#include "base/core/TVKUserManagement.h"
#include "base/logging/TVKLog.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKTextViewWithInfoButton.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "platform/scan/ScannerDeviceWatcher.h"
#include "screens/setup/TVKMoreInfoPopover.h"
#include "screens/setup/TVKSetupCompletionScreenFactory.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "websetup/TVKNimboSetupManager.h"

#include "ui_ScanTestPageView.h"

#include <QDialog>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace pravon {

namespace {

// The images the queue line names, from the style's standard icons.
QIcon iconNamed(const QString &name, const QWidget *widget) {
    QStyle *style = widget->style();
    if (name == QLatin1String("WarningIcon"))
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    if (name == QLatin1String("QueueExists"))
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    if (name == QLatin1String("Add_Device"))
        return style->standardIcon(QStyle::SP_FileDialogNewFolder);
    return style->standardIcon(QStyle::SP_MessageBoxInformation);
}

} // namespace

TVKScanTestPageController::TVKScanTestPageController(const TVKScreenContext &context,
                                                     std::shared_ptr<ITVKPrinter> device,
                                                     TVKNavigationChildControllerPtr nextController)
    : TVKScanTestPageController(context, std::move(device), nullptr, std::move(nextController)) {}

TVKScanTestPageController::TVKScanTestPageController(const TVKScreenContext &context,
                                                     std::shared_ptr<ITVKPrinter> device,
                                                     std::shared_ptr<TVKNimboSetupManager> setupManager,
                                                     TVKNavigationChildControllerPtr nextController)
    : context_(context), device_(std::move(device)), setupManager_(std::move(setupManager)),
      nextController_(std::move(nextController)), manager_(context.models().makeScannerQueueManager(device_)) {
    TVKScanTestRun &run = model_.scanRun();
    // The scanner is looked for from the screen's showing on; AirScan counts for a device that
    // reports it, and is taken at once.
    TVKScanTestRun::Timing timing;
    timing.searchTimeoutMs = kDiscoveryTimeoutMs;
    timing.airScanGraceMs = 0;
    timing.relistMs = 1000;
    timing.airScanOnlyWhenCapable = true;
    run.setDevice(device_, timing);
    connect(&run, &TVKScanTestRun::changed, this, &TVKScanTestPageController::showScanRun);
    connect(&run, &TVKScanTestRun::scannerChanged, this, [this](const std::optional<ScannerDevice> &scanner) {
        if (manager_)
            manager_->setScannerInfo(TVKICDeviceInfo::infoWithICDevice(scanner));
    });
    connect(&run, &TVKScanTestRun::scanCompleted, this, &TVKScanTestPageController::scanCompleted);
}

TVKScanTestPageController::~TVKScanTestPageController() {
    model_.scanRun().disconnect(this);
    if (manager_) {
        manager_->setDelegate(nullptr);
        manager_->stop();
    }
    if (credentials_)
        credentials_->setDelegate(nullptr);
}

QWidget *TVKScanTestPageController::loadView() {
    auto *view = new QWidget;
    Ui::ScanTestPageView ui;
    ui.setupUi(view);
    screenTitleTextField_ = ui.screenTitleTextField;
    screenDescriptionTextField_ = ui.screenDescriptionTextField;
    explanationTextField_ = ui.explanationTextField;
    scanStatusTextField_ = ui.scanStatusTextField;
    scanningErrorTextField_ = ui.scanningErrorTextField;
    scanningErrorAdditionalInfoTextField_ = ui.scanningErrorAdditionalInfoTextField;
    scanImageView_ = ui.scanImageView;
    warningImageView_ = ui.warningImageView;
    scanTestPageButton_ = ui.scanTestPageButton;
    advancedSettingsButton_ = ui.advancedSettingsButton;
    progressIndicator_ = ui.progressIndicator;
    connectionProgress_ = ui.connectionProgress;
    connectionStatusTextView_ = ui.connectionStatusTextView;

    auto &fonts = TVKFontsCollection::sharedCollection();
    screenTitleTextField_->setFont(fonts.checkGroupFont());
    screenTitleTextField_->setText(TVKScanTestPageModel::screenTitle());
    screenDescriptionTextField_->setText(TVKScanTestPageModel::screenDescription());
    explanationTextField_->setFont(fonts.descriptionSmallFont());
    explanationTextField_->setText(TVKScanTestPageModel::explanation());
    scanTestPageButton_->setText(TVKScanTestPageModel::scanButtonTitle());
    scanImageView_->setAccessibleName(localized(QStringLiteral("Scanned image")));
    advancedSettingsButton_->setAccessibleName(localized(QStringLiteral("Add Scanner")));
    connectionStatusTextView_->setAccessibleName(localized(QStringLiteral("Scanner status")));
    connectionStatusTextView_->setFrameShape(QFrame::NoFrame);

    infoButton_ = new QToolButton(connectionStatusTextView_);
    infoButton_->setAutoRaise(true);
    infoButton_->setIcon(iconNamed(QStringLiteral("info_button"), view));
    infoButton_->setAccessibleName(localized(QStringLiteral("More Info")));
    connectionStatusTextView_->setButton(infoButton_);
    infoButton_->hide();
    warningImageView_->setPixmap(iconNamed(QStringLiteral("WarningIcon"), view).pixmap(22, 22));
    warningImageView_->hide();

    connect(scanTestPageButton_, &QPushButton::clicked, this, &TVKScanTestPageController::scanTestPage);
    connect(advancedSettingsButton_, &QToolButton::clicked, this,
            &TVKScanTestPageController::advancedSettingsButtonPressed);
    connect(infoButton_, &QToolButton::clicked, this, &TVKScanTestPageController::moreInfoButtonPressed);
    return view;
}

void TVKScanTestPageController::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    view();
    hideInfoPane();
    if (setupManager_)
        setupManager_->setLocalSetupCompleted(false);
    if (manager_) {
        manager_->setDelegate(this);
        manager_->startSystemQueuesTracking();
    }
    updateControlsForManagerState();
}

void TVKScanTestPageController::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    model_.scanRun().start();
    if (setupManager_)
        setupManager_->completeSetupDeviceSoftware();
}

void TVKScanTestPageController::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    if (manager_) {
        manager_->stop();
        manager_->setDelegate(nullptr);
    }
    dismissCredentialsSheet();
}

void TVKScanTestPageController::viewDidDisappear(bool animated) {
    TVKNavigationChildController::viewDidDisappear(animated);
    model_.scanRun().close();
    model_.scanRun().dropScanner();
}

void TVKScanTestPageController::displayNextController() {
    TVKNavigationChildControllerPtr next;
    if (setupManager_)
        next = TVKSetupCompletionScreenFactory::screenForStep(
            context_, setupManager_, setupManager_->makeControllerForSetupCompletion());
    if (!next)
        next = nextController_;
    if (next && navigationController())
        navigationController()->pushChildController(next, true);
    if (setupManager_)
        setupManager_->setLocalSetupCompleted(true);
}

bool TVKScanTestPageController::handleBackButtonPressed(QObject *sender) {
    model_.scanRun().clearPreview();
    return TVKNavigationChildController::handleBackButtonPressed(sender);
}

void TVKScanTestPageController::setScanner(const std::optional<ScannerDevice> &scanner) {
    model_.scanRun().setScanner(scanner);
}

void TVKScanTestPageController::scanTestPage() {
    if (moreInfoPopover_)
        moreInfoPopover_->close();
    if (model_.scanRun().isScanning() || model_.scanRun().isScannerBusy()) {
        TVKLog(LogLevel::Debug, "[TVKScanTestPageController] - Scanner operation is in progress");
        return;
    }
    model_.setPageScanned(false);
    model_.scanRun().scan();
}

void TVKScanTestPageController::scanCompleted() {
    model_.setPageScanned(true);
    if (model_.scanRun().encounteredError())
        return;
    if (ITVKUsageTracker *tracker = context_.models().usageTracker()) {
        tracker->sendEvent(QStringLiteral("PrintQueueSetup"), QStringLiteral("TestPageDidScan"),
                           device_ ? device_->modelName() : QString(), 1);
        tracker->dispatch();
    }
}

void TVKScanTestPageController::setPreview(const QImage &image) {
    if (!scanImageView_)
        return;
    if (image.isNull()) {
        scanImageView_->setPixmap(QPixmap());
        return;
    }
    scanImageView_->setPixmap(QPixmap::fromImage(
        image.scaled(scanImageView_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TVKScanTestPageController::showScanRun() {
    if (!scanStatusTextField_)
        return;
    const TVKScanTestRun &run = model_.scanRun();
    setPreview(run.previewImage());
    hideInfoPane(); // the connection line and Scan follow the manager and the run
    switch (run.notice()) {
    case TVKScanTestRun::Notice::None:
        break;
    case TVKScanTestRun::Notice::Connecting:
        showProgress(TVKScanTestPageModel::connectingMessage());
        break;
    case TVKScanTestRun::Notice::Scanning:
        showProgress(TVKScanTestPageModel::scanningMessage());
        break;
    case TVKScanTestRun::Notice::WarmingUp:
        showProgress(TVKScanTestPageModel::warmingUpMessage());
        break;
    case TVKScanTestRun::Notice::NoDocument:
        showNotLoaded();
        break;
    case TVKScanTestRun::Notice::ScannerNotReachable:
        showCommunicationError();
        break;
    case TVKScanTestRun::Notice::ScannerError: {
        const TVKScanTestPageModel::MoreInfo info{TVKScanTestPageModel::scannerErrorMessage(),
                                                  run.errorDescription()};
        if (manager_)
            showConnectionLine(info.title, info, true);
        else
            showWarningInErrorFields(info);
        break;
    }
    }
}

void TVKScanTestPageController::hideInfoPane() {
    if (!scanStatusTextField_)
        return;
    progressIndicator_->setState(0);
    progressIndicator_->hide();
    scanStatusTextField_->hide();
    connectionStatusTextView_->hide();
    scanningErrorTextField_->hide();
    scanningErrorAdditionalInfoTextField_->hide();
    warningImageView_->hide();
    updateControlsForManagerState();
}

void TVKScanTestPageController::showProgress(const QString &text) {
    scanningErrorTextField_->hide();
    scanningErrorAdditionalInfoTextField_->hide();
    progressIndicator_->show();
    progressIndicator_->setState(1);
    scanStatusTextField_->setText(text);
    scanStatusTextField_->show();
}

void TVKScanTestPageController::showNotLoaded() {
    hideInfoPane();
    scanningErrorTextField_->setText(TVKScanTestPageModel::notLoadedMessage());
    scanningErrorAdditionalInfoTextField_->setText(TVKScanTestPageModel::notLoadedAdvice());
    scanningErrorTextField_->show();
    scanningErrorAdditionalInfoTextField_->show();
}

void TVKScanTestPageController::showCommunicationError() {
    const TVKScanTestPageModel::MoreInfo advice = TVKScanTestPageModel::communicationAdvice(
        device_ ? quint64(device_->locationType()) : quint64(0), device_ && device_->isAirPrintCapable());
    if (manager_)
        showConnectionLine(advice.title, advice, true);
    else
        showWarningInErrorFields(advice);
}

void TVKScanTestPageController::showWarningInErrorFields(const TVKScanTestPageModel::MoreInfo &info) {
    hideInfoPane();
    scanningErrorTextField_->setText(info.title);
    scanningErrorAdditionalInfoTextField_->setText(info.description);
    scanningErrorTextField_->show();
    scanningErrorAdditionalInfoTextField_->show();
    warningImageView_->show();
}

void TVKScanTestPageController::showConnectionLine(const QString &message,
                                                   const std::optional<TVKScanTestPageModel::MoreInfo> &info,
                                                   bool warning) {
    moreInfo_ = info;
    infoButton_->setVisible(info.has_value());
    connectionStatusTextView_->setFont(TVKFontsCollection::sharedCollection().descriptionSmallFont());
    connectionStatusTextView_->setString(message);
    connectionStatusTextView_->setVisible(!message.isEmpty());
    if (warning) {
        advancedSettingsButton_->setIcon(iconNamed(QStringLiteral("WarningIcon"), advancedSettingsButton_));
        advancedSettingsButton_->setEnabled(false);
        advancedSettingsButton_->setFocusPolicy(Qt::NoFocus);
        advancedSettingsButton_->show();
    } else if (!manager_) {
        advancedSettingsButton_->hide();
    }
}

void TVKScanTestPageController::updateControlsForManagerState() {
    if (!advancedSettingsButton_ || credentials_)
        return;
    const bool busy = model_.scanRun().isScannerBusy();
    const std::optional<qint64> state =
        manager_ ? std::optional<qint64>(manager_->managerState()) : std::nullopt;
    const TVKScanTestPageModel::ConnectionLine line = TVKScanTestPageModel::connectionLine(
        state, busy, device_ ? quint64(device_->locationType()) : quint64(0),
        device_ && device_->isAirPrintCapable());
    if (line.errorFieldsHidden) {
        scanningErrorTextField_->hide();
        scanningErrorAdditionalInfoTextField_->hide();
    }
    // Focus moves on before the icon button changes, when it holds it.
    if (advancedSettingsButton_->hasFocus())
        advancedSettingsButton_->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    moreInfo_ = line.moreInfo;
    infoButton_->setVisible(line.moreInfo.has_value());
    connectionStatusTextView_->setString(line.message);
    connectionStatusTextView_->setVisible(!line.message.isEmpty());
    advancedSettingsButton_->setVisible(!line.iconImage.isEmpty());
    advancedSettingsButton_->setIcon(iconNamed(line.iconImage, advancedSettingsButton_));
    advancedSettingsButton_->setEnabled(line.iconClickable);
    advancedSettingsButton_->setFocusPolicy(line.iconClickable ? Qt::StrongFocus : Qt::NoFocus);
    connectionProgress_->setVisible(line.spinnerShown);
    connectionProgress_->setState(line.spinnerShown ? 1 : 0);
    scanTestPageButton_->setEnabled(line.scanEnabled && model_.scanRun().isScanEnabled());
}

void TVKScanTestPageController::advancedSettingsButtonPressed() {
    if (manager_ && manager_->managerState() == TVKAdvancedSettingsManagerStateNoQueue)
        manager_->createQueueForCurrentDevice();
}

void TVKScanTestPageController::moreInfoButtonPressed() {
    if (moreInfoPopover_) {
        moreInfoPopover_->close();
        return;
    }
    if (!moreInfo_)
        return;
    moreInfoPopover_ =
        TVKMoreInfoPopover::show(view(), infoButton_, moreInfo_->title, moreInfo_->description);
}

void TVKScanTestPageController::advancedSettingsManagerDidReceiveAuthenticationChallenge(
    TVKAdvancedSettingsManager &) {
    if (credentials_)
        return;
    credentials_ = TVKUserCredentialsSheetController::controllerForPrintQueuesManaging(
        model_.credentialsUserName(TVKUserManagement::currentUserName().value_or(QString())),
        model_.lastPassword(), TVKUserManagement::isCurrentUserAdministrator());
    credentials_->setDelegate(this);
    if (QWidget *window = view() ? view()->window() : nullptr)
        TVKMainWindowSheets::com_qz_tarvik_beginSheet(window, credentials_->window(), {});
}

void TVKScanTestPageController::advancedSettingsManagerDidChangeProgressState(
    TVKAdvancedSettingsManager &manager) {
    model_.managerStateChanged(manager.managerState());
    if (!credentials_)
        updateControlsForManagerState();
}

void TVKScanTestPageController::userCredentialsSheetControllerDidEnterCredentials(
    TVKUserCredentialsSheetController *sheet) {
    const QString userName = sheet->login();
    const QString password = sheet->password();
    model_.rememberCredentials(userName, password);
    dismissCredentialsSheet();
    if (manager_)
        manager_->continueWithUsername(userName, password);
}

void TVKScanTestPageController::userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *) {
    dismissCredentialsSheet();
    if (manager_)
        manager_->stopQueueCreation();
}

void TVKScanTestPageController::dismissCredentialsSheet() {
    if (!credentials_)
        return;
    if (QWidget *window = view() ? view()->window() : nullptr)
        TVKMainWindowSheets::com_qz_tarvik_endSheet(window, credentials_->window());
    credentials_->setDelegate(nullptr);
    credentials_.reset();
    updateControlsForManagerState();
}

} // namespace pravon
