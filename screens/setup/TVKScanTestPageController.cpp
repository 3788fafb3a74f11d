#include "screens/setup/TVKScanTestPageController.h"

#include "base/core/TVKLocalized.h"
#include "base/core/TVKUserManagement.h"
#include "base/logging/TVKLog.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKTextViewWithInfoButton.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "screens/setup/TVKMoreInfoPopover.h"
#include "screens/setup/TVKScanPreviewImage.h"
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
      nextController_(std::move(nextController)) {
    model_.setDevice(device_, context.models());
    connect(&model_, &TVKScanTestPageModel::changed, this, &TVKScanTestPageController::showScanRun);
    connect(&model_, &TVKScanTestPageModel::credentialsWanted, this,
            &TVKScanTestPageController::showCredentialsSheet);
    connect(&model_, &TVKScanTestPageModel::credentialsDismissed, this,
            &TVKScanTestPageController::dismissCredentialsSheet);
}

TVKScanTestPageController::~TVKScanTestPageController() {
    model_.disconnect(this);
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
    model_.appearing();
    updateControlsForManagerState();
}

void TVKScanTestPageController::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    model_.appeared();
    if (setupManager_)
        setupManager_->completeSetupDeviceSoftware();
}

void TVKScanTestPageController::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    model_.disappearing();
    dismissCredentialsSheet();
}

void TVKScanTestPageController::viewDidDisappear(bool animated) {
    TVKNavigationChildController::viewDidDisappear(animated);
    model_.disappeared();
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
    model_.scanTestPage();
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
    setPreview(TVKScanPreviewImage(run.previewImage()));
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
        if (model_.hasManager())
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
    const TVKScanTestPageModel::MoreInfo advice = model_.communicationAdviceNow();
    if (model_.hasManager())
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
    } else if (!model_.hasManager()) {
        advancedSettingsButton_->hide();
    }
}

void TVKScanTestPageController::updateControlsForManagerState() {
    if (!advancedSettingsButton_ || credentials_)
        return;
    const TVKScanTestPageModel::ConnectionLine line = model_.connectionLineNow();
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
    scanTestPageButton_->setEnabled(model_.isScanEnabled());
}

void TVKScanTestPageController::advancedSettingsButtonPressed() {
    model_.addScanner();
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

void TVKScanTestPageController::showCredentialsSheet() {
    if (credentials_)
        return;
    credentials_ = TVKUserCredentialsSheetController::controllerForPrintQueuesManaging(
        model_.credentialsUserName(TVKUserManagement::currentUserName().value_or(QString())),
        model_.lastPassword(), TVKUserManagement::isCurrentUserAdministrator());
    credentials_->setDelegate(this);
    if (QWidget *window = view() ? view()->window() : nullptr)
        TVKMainWindowSheets::com_qz_tarvik_beginSheet(window, credentials_->window(), {});
}

void TVKScanTestPageController::userCredentialsSheetControllerDidEnterCredentials(
    TVKUserCredentialsSheetController *sheet) {
    const QString userName = sheet->login();
    const QString password = sheet->password();
    dismissCredentialsSheet();
    model_.enterCredentials(userName, password);
}

void TVKScanTestPageController::userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *) {
    dismissCredentialsSheet();
    model_.cancelCredentials();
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
