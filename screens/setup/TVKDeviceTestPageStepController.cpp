#include "screens/setup/TVKDeviceTestPageStepController.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKTextViewWithInfoButton.h"
#include "discovery/printer/ITVKPrinter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "printqueues/queue/TVKPaperChooser.h"
#include "printqueues/testpage/TVKTestPagePrinter.h"
#include "printqueues/testpage/TVKTestPageView.h"
#include "screens/setup/TVKMoreInfoPopover.h"

#include "ui_DeviceTestPageStepController.h"

#include <QDialog>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pravon {

TVKDeviceTestPageStepController::TVKDeviceTestPageStepController(std::shared_ptr<ITVKPrinter> device,
                                                                 QString testPageTitle,
                                                                 ITVKUsageTracker *usageTracker)
    : device_(std::move(device)), testPageTitle_(std::move(testPageTitle)), usageTracker_(usageTracker) {
    auto *view = new QWidget;
    Ui::DeviceTestPageStepController ui;
    ui.setupUi(view);
    selectTabControl_ = ui.selectTabControl;
    controlsTabView_ = ui.controlsTabView;
    previewImageView_ = ui.previewImageView;
    printTestPageExplanationLabel_ = ui.printTestPageExplanationLabel;
    scanTestPageExplanationLabel_ = ui.scanTestPageExplanationLabel;
    warningIconView_ = ui.warningIconView;
    printTestPageButton_ = ui.printTestPageButton;
    scanTestPageButton_ = ui.scanTestPageButton;
    scanProgressIndicator_ = ui.scanProgressIndicator;
    progressTextView_ = ui.progressTextView;

    auto &fonts = TVKFontsCollection::sharedCollection();
    ui.stepTextLabel->setFont(fonts.checkGroupFont());
    ui.stepTextLabel->setText(TVKDeviceTestPageStepModel::stepTitle());
    ui.progressIndicator->setAccessibleName(TVKDeviceTestPageStepModel::stepTitle());
    previewImageView_->setAccessibleName(TVKDeviceTestPageStepModel::stepTitle());
    selectTabControl_->addTab(TVKDeviceTestPageStepModel::printSegmentLabel());
    selectTabControl_->addTab(TVKDeviceTestPageStepModel::scanSegmentLabel());
    printTestPageButton_->setText(TVKDeviceTestPageStepModel::printButtonTitle());
    scanTestPageButton_->setText(TVKDeviceTestPageStepModel::scanButtonTitle());
    // Both buttons as wide as the wider title needs.
    const int width =
        std::max(printTestPageButton_->sizeHint().width(), scanTestPageButton_->sizeHint().width());
    printTestPageButton_->setFixedWidth(width);
    scanTestPageButton_->setFixedWidth(width);
    printTestPageExplanationLabel_->setText(TVKDeviceTestPageStepModel::printExplanation());
    scanTestPageExplanationLabel_->setText(TVKDeviceTestPageStepModel::scanExplanation());
    progressTextView_->setFont(fonts.descriptionSmallFont());
    progressTextView_->document()->setDefaultFont(fonts.descriptionSmallFont());
    progressTextView_->setFrameShape(QFrame::NoFrame);
    progressTextView_->setAccessibleName(TVKDeviceTestPageStepModel::stepTitle());
    auto *info = new QToolButton(progressTextView_);
    info->setAutoRaise(true);
    info->setIcon(view->style()->standardIcon(QStyle::SP_MessageBoxInformation));
    info->setAccessibleName(localized(QStringLiteral("More Info")));
    infoButton_ = info;
    progressTextView_->setButton(infoButton_);
    infoButton_->hide();
    warningIconView_->setPixmap(view->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(22, 22));

    connect(printTestPageButton_, &QPushButton::clicked, this,
            &TVKDeviceTestPageStepController::printTestPage);
    connect(scanTestPageButton_, &QPushButton::clicked, this, &TVKDeviceTestPageStepController::scanTestPage);
    connect(selectTabControl_, &QTabBar::currentChanged, this,
            &TVKDeviceTestPageStepController::selectControlTab);
    connect(infoButton_, &QAbstractButton::clicked, this,
            &TVKDeviceTestPageStepController::moreInfoButtonPressed);
    setOutlets({view, ui.stepTextLabel, ui.progressIndicator, ui.containerView, ui.stepNumberImageView});
}

TVKDeviceTestPageStepController::~TVKDeviceTestPageStepController() {
    // The indicators' animations end before their widgets go (an indicator destroyed while it
    // animates is called back from its animation's destructor).
    if (scanProgressIndicator_)
        scanProgressIndicator_->setState(0);
    if (progressIndicator())
        progressIndicator()->setState(0);
    if (browser_) {
        browser_->setDelegate(nullptr);
        browser_->stop();
    }
    if (helper_) {
        helper_->setDelegate(nullptr);
        helper_->close();
    }
}

void TVKDeviceTestPageStepController::awakeFromNib() {
    TVKConfigurationStepController::awakeFromNib();
    stepHeight_ = contentView() ? contentView()->height() : 0.0;
    warningIconView_->hide();
    updateTestPageSizeAndPreview();
}

double TVKDeviceTestPageStepController::entireContentHeight() const {
    // The interface file's height, or more where the content needs more (a longer text, a
    // narrower screen).
    return std::max(stepHeight_ > 0.1 ? stepHeight_ : FallbackContentHeight, heightToShowContent());
}

QPixmap TVKDeviceTestPageStepController::selectedStepNumberImage() const {
    return stepNumberImageNamed(QStringLiteral("Number_2"));
}

QPixmap TVKDeviceTestPageStepController::unselectedStepNumberImage() const {
    return stepNumberImageNamed(QStringLiteral("Number_2_Grey"));
}

void TVKDeviceTestPageStepController::setAvailablePapers(const QList<std::shared_ptr<TVKPaper>> &papers) {
    if (papers == availablePapers_ && !papers.isEmpty())
        return;
    availablePapers_ = papers;
    preferredPaper_ = TVKPaperChooser::paperFromSupportedPapers(availablePapers_, QLocale());
    if (!preferredPaper_)
        return;
    printTestPageExplanationLabel_->setText(
        TVKDeviceTestPageStepModel::printExplanation(preferredPaper_->localizedName()));
    updateTestPageSizeAndPreview();
}

void TVKDeviceTestPageStepController::updateTestPageSizeAndPreview() {
    const double w = preferredPaper_ ? preferredPaper_->size().width : 612.0;
    const double h = preferredPaper_ ? preferredPaper_->size().height : 792.0;
    const TVKPaperMargins m = preferredPaper_ ? preferredPaper_->margins() : TVKPaperMargins{18, 18, 18, 18};
    TVKTestPageView page(QSizeF(w - m.left - m.right, h - m.top - m.bottom));
    page.setLabelText(testPageTitle_);
    QImage image(int(w), int(h), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(QPointF(m.left, m.top), page.renderedImage());
    painter.end();
    printImage_ = image;
}

void TVKDeviceTestPageStepController::showPreview() {
    const QImage &image =
        selectTabControl_->currentIndex() == TVKDeviceTestPageStepModel::ScanTab ? scanImage_ : printImage_;
    previewImageView_->setPixmap(
        image.isNull() ? QPixmap()
                       : QPixmap::fromImage(image.scaled(previewImageView_->size(), Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation)));
}

void TVKDeviceTestPageStepController::setScanImage(const QImage &image) {
    scanImage_ = image;
    if (selectTabControl_->currentIndex() == TVKDeviceTestPageStepModel::ScanTab)
        showPreview();
}

void TVKDeviceTestPageStepController::stepContentWillExpand(bool animated) {
    TVKConfigurationStepController::stepContentWillExpand(animated);
    hideInfoPane();
    selectTabControl_->setVisible(model_.segmentsVisible());
    const QSignalBlocker blocker(selectTabControl_);
    selectTabControl_->setCurrentIndex(model_.initialTab());
    controlsTabView_->setCurrentIndex(model_.initialTab());
    showPreview();
    stopDiscoveryTimer();
    showScanRun();
    updateHeaderProgress();
    placeContent();
}

void TVKDeviceTestPageStepController::stepContentWillCollapse(bool animated) {
    TVKConfigurationStepController::stepContentWillCollapse(animated);
    prepareForDisappearance();
}

void TVKDeviceTestPageStepController::stepContentDidCollapse(bool animated) {
    TVKConfigurationStepController::stepContentDidCollapse(animated);
    stopDiscoveryTimer();
    closeScanner();
    setProgressState(0, false);
}

void TVKDeviceTestPageStepController::updateHeaderProgress() {
    setProgressState(model_.headerProgressState(), true);
}

void TVKDeviceTestPageStepController::resetProgressState() {
    model_.resetProgressState();
    setScanImage(QImage());
}

void TVKDeviceTestPageStepController::prepareForDisappearance() {
    if (moreInfoPopover_)
        moreInfoPopover_->close();
    closeScanner();
    setScanner(std::nullopt);
}

void TVKDeviceTestPageStepController::stopAllActivities() {
    closeScanner();
    setScanner(std::nullopt);
}

void TVKDeviceTestPageStepController::selectControlTab(int index) {
    controlsTabView_->setCurrentIndex(index);
    showPreview();
    if (index == TVKDeviceTestPageStepModel::PrintTab) {
        scanProgressIndicator_->setState(0);
        scanProgressIndicator_->hide();
    } else if (!warningIconView_->isVisible() && progressTextView_->isVisible()) {
        scanProgressIndicator_->show();
        scanProgressIndicator_->setState(1);
    }
}

void TVKDeviceTestPageStepController::printTestPage() {
    if (printer_.isEmpty() || model_.printState() == TVKDeviceTestPageStepModel::PrintState::Printing)
        return;
    model_.notePrintStarted();
    showPrintPane();
    const QPointer<TVKDeviceTestPageStepController> self(this);
    const std::shared_ptr<TVKPaper> paper = preferredPaper_;
    DispatchQueue::global()->async([self, queue = printer_, paper, label = testPageTitle_,
                                    limit = jobFollowLimit_] {
        // Printed means completed at the printer: the job is followed up to the limit.
        const Result<TVKTestPageJobReport> report = TVKTestPagePrinter::printAndFollow(
            queue, paper.get(), label, TVKDeviceTestPageStepModel::jobTitle(), limit);
        if (!report.ok())
            TVKLog(LogLevel::Error, "[TVKDeviceTestPageStepController] - Test page not printed: %@",
                   report.error().toString());
        else if (report.value().outcome != TVKTestPageJobReport::Printed)
            TVKLog(LogLevel::Error,
                   "[TVKDeviceTestPageStepController] - Test page job %@ not printed (%@): %@",
                   QString::number(report.value().jobID), QString::number(int(report.value().outcome)),
                   report.value().reason);
        DispatchQueue::main()->async([self, report] {
            if (!self)
                return;
            self->model_.notePrintFinished(report);
            self->showPrintPane();
            const bool printed = self->model_.printState() == TVKDeviceTestPageStepModel::PrintState::Printed;
            if (printed)
                self->updateHeaderProgress();
            self->sendUsageEvent(QStringLiteral("TestPageDidPrint"), -1);
            emit self->printFinished(printed);
        });
    });
}

void TVKDeviceTestPageStepController::showPrintPane() {
    printTestPageButton_->setEnabled(model_.isPrintButtonEnabled());
    const TVKDeviceTestPageStepModel::PrintPane pane = model_.printPane();
    switch (pane.kind) {
    case TVKDeviceTestPageStepModel::PrintPane::None:
        break;
    case TVKDeviceTestPageStepModel::PrintPane::Progress:
        displayProgressMessage(pane.text);
        break;
    case TVKDeviceTestPageStepModel::PrintPane::Status:
        hideInfoPane();
        progressTextView_->setString(pane.text);
        progressTextView_->show();
        break;
    case TVKDeviceTestPageStepModel::PrintPane::Warning:
        displayInfoMessage(pane.info);
        break;
    }
}

void TVKDeviceTestPageStepController::sendUsageEvent(const QString &action, std::int64_t value) {
    if (!usageTracker_)
        return;
    usageTracker_->sendEvent(QStringLiteral("PrintQueueSetup"), action,
                             device_ ? device_->modelName() : QString(), value);
    usageTracker_->dispatch();
}

void TVKDeviceTestPageStepController::scanTestPage() {
    const TVKScanTestRun::Action action = model_.scanRun().requestScan(
        helper_ != nullptr, helper_ && helper_->isOpened(), helper_ && helper_->isOperationInProgress());
    if (action == TVKScanTestRun::Action::None) {
        TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - Scanner operation is in progress");
        return;
    }
    setScanImage(QImage());
    switch (action) {
    case TVKScanTestRun::Action::StartScan:
        TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - Scanner is opened, starting preview");
        return startScanning();
    case TVKScanTestRun::Action::OpenScanner:
        return openScanner();
    default:
        break;
    }
    TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - Scanner is not resolved opened, waiting");
    if (!browser_) {
        TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - Start ICDevice browser");
        browser_ = TVKICDeviceBrowser::make(device_);
        browser_->setDelegate(this);
        browser_->start();
    }
    restartDiscoveryTimer(kScannerSearchTimeoutMs, std::nullopt);
    showScanRun();
}

void TVKDeviceTestPageStepController::restartDiscoveryTimer(int ms, std::optional<ScannerDevice> candidate) {
    stopDiscoveryTimer();
    discoveryCandidate_ = std::move(candidate);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        const std::optional<ScannerDevice> waiting = std::move(discoveryCandidate_);
        discoveryCandidate_.reset();
        if (waiting) {
            TVKLog(LogLevel::Warning,
                   "[TVKDeviceTestPageStepController] - AirScan scanner is found, go with it");
            setScanner(waiting);
            return;
        }
        TVKLog(LogLevel::Error, "[TVKDeviceTestPageStepController] - ICDevice resolve timeout");
        model_.scanRun().searchTimedOut();
        showScanRun();
    });
    timer->start(ms);
    discoveryTimer_ = timer;
}

void TVKDeviceTestPageStepController::stopDiscoveryTimer() {
    if (discoveryTimer_) {
        discoveryTimer_->stop();
        discoveryTimer_->deleteLater();
    }
    discoveryCandidate_.reset();
}

void TVKDeviceTestPageStepController::deviceBrowserDidResolveProperQZDevice(TVKICDeviceBrowser &,
                                                                            const ScannerDevice &device) {
    if (!device.isScanner)
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - resolved QZ ICDevice");
    setScanner(device);
}

void TVKDeviceTestPageStepController::deviceBrowserDidResolveProperAirScanDevice(
    TVKICDeviceBrowser &, const ScannerDevice &device) {
    if (scanner_ || !device.isScanner)
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - resolved AirScan ICDevice, waiting for QZ");
    restartDiscoveryTimer(kAirScanGraceMs, device);
}

void TVKDeviceTestPageStepController::deviceBrowserDidRemoveProperDevice(TVKICDeviceBrowser &,
                                                                         const ScannerDevice &device) {
    if (scanner_ && scanner_->name() == device.name()) {
        TVKLog(LogLevel::Warning, "[TVKDeviceTestPageStepController] - ICDevice was removed");
        // Told before the scanner is closed, so that a scan asked for or running ends with the
        // reason rather than in silence.
        model_.scanRun().scannerLost();
        closeScanner();
        setScanner(std::nullopt);
        showScanRun();
    } else if (discoveryCandidate_ && discoveryCandidate_->name() == device.name()) {
        TVKLog(LogLevel::Warning, "[TVKDeviceTestPageStepController] - AirScan ICDevice was removed");
        restartDiscoveryTimer(kAirScanGraceMs, std::nullopt);
    }
}

void TVKDeviceTestPageStepController::setScanner(const std::optional<ScannerDevice> &scanner) {
    if (scanner_ == scanner)
        return;
    stopDiscoveryTimer();
    if (helper_) {
        helper_->setDelegate(nullptr);
        helper_->close();
    }
    scanner_ = scanner;
    helper_ = scanner ? TVKScanHelper::helperWithScanner(ScannerSessionDevice::make(*scanner)) : nullptr;
    if (helper_)
        helper_->setPreferOverviewScan(true);
    // A scan asked for goes on with the new scanner; without one it ends with the reason.
    if (!helper_)
        model_.scanRun().scannerLost();
    else if (model_.scanRun().phase() == TVKScanTestRun::Phase::Scanning)
        model_.scanRun().scannerLost();
    if (helper_ && model_.isScanRequested())
        return openScanner();
    showScanRun();
}

void TVKDeviceTestPageStepController::openScanner() {
    helper_->setDelegate(this);
    helper_->open();
    showScanRun();
}

void TVKDeviceTestPageStepController::closeScanner() {
    if (helper_ && (helper_->isOpened() || helper_->isOperationInProgress())) {
        helper_->setDelegate(nullptr);
        helper_->close();
    }
    model_.scanRun().closed();
    stopDiscoveryTimer();
    if (browser_) {
        browser_->setDelegate(nullptr);
        browser_->stop();
        browser_.reset();
    }
}

void TVKDeviceTestPageStepController::showScanRun() {
    const TVKScanTestRun &run = model_.scanRun();
    scanTestPageButton_->setEnabled(run.isScanEnabled());
    switch (run.notice()) {
    case TVKScanTestRun::Notice::None:
        hideInfoPane();
        break;
    case TVKScanTestRun::Notice::Connecting:
        displayProgressMessage(TVKDeviceTestPageStepModel::connectingMessage());
        break;
    case TVKScanTestRun::Notice::Scanning:
        displayProgressMessage(TVKDeviceTestPageStepModel::scanningMessage());
        break;
    case TVKScanTestRun::Notice::WarmingUp:
        displayProgressMessage(TVKDeviceTestPageStepModel::warmingUpMessage());
        break;
    case TVKScanTestRun::Notice::NoDocument:
        displayInfoMessage(TVKDeviceTestPageStepModel::noDocument());
        break;
    case TVKScanTestRun::Notice::ScannerNotReachable:
        displayInfoMessage(TVKDeviceTestPageStepModel::scannerNotReachable(
            device_ ? quint64(device_->locationType()) : quint64(0),
            device_ && device_->isAirPrintCapable()));
        break;
    case TVKScanTestRun::Notice::ScannerError:
        displayInfoMessage(TVKDeviceTestPageStepModel::scannerError(run.errorDescription()));
        break;
    }
}

void TVKDeviceTestPageStepController::startScanning() {
    const auto &types = helper_->scanner()->availableFunctionalUnitTypes();
    ScanFunctionalUnitType unit = types.empty() ? ScanFunctionalUnitType::Flatbed : types.front();
    if (helper_->isFlatbedAvailable())
        unit = ScanFunctionalUnitType::Flatbed;
    else if (helper_->isDocumentFeederAvailable())
        unit = ScanFunctionalUnitType::DocumentFeeder;
    model_.scanRun().scanStarted();
    showScanRun();
    helper_->scanPreviewToFunctionalUnit(unit);
}

void TVKDeviceTestPageStepController::scanHelperDidOpen(TVKScanHelper &helper) {
    TVKLog(LogLevel::Debug, "[TVKDeviceTestPageStepController] - Scan Helper did open");
    const TVKScanTestRun::Action action = model_.scanRun().scannerOpened(
        helper.isFlatbedAvailable() || helper.isDocumentLoadedToSelectedFunctionalUnit());
    if (action == TVKScanTestRun::Action::StartScan) {
        TVKLog(LogLevel::Debug, "[TVKDeviceTestPageStepController] - Scan did requested, starting.");
        return startScanning();
    }
    showScanRun();
}

void TVKDeviceTestPageStepController::scanHelperDidUpdateStatusInfo(TVKScanHelper &helper,
                                                                    const QVariantMap &status) {
    TVKScanTestRun &run = model_.scanRun();
    if (run.isScanning())
        run.statusChanged(status.value(ScannerStatusNotificationKey).toString() == ScannerStatusWarmingUp);
    else
        run.documentStatusChanged(helper.isFlatbedAvailable() ||
                                      helper.isDocumentLoadedToSelectedFunctionalUnit(),
                                  run.isScanCompleted());
    showScanRun();
}

void TVKDeviceTestPageStepController::scanHelperDidUpdatePreviewImage(TVKScanHelper &, const QImage &image) {
    setScanImage(image);
}

void TVKDeviceTestPageStepController::scanHelperDidFinishPreview(TVKScanHelper &) {
    model_.scanRun().scanFinished();
    showScanRun();
    model_.setPageScanned(true);
    updateHeaderProgress();
    sendUsageEvent(QStringLiteral("TestPageDidScan"), 1);
}

void TVKDeviceTestPageStepController::scanHelperDidReportError(TVKScanHelper &, const Error &error) {
    model_.scanRun().scanFailed(error.code, TVKScanHelper::NoDocumentInFeeder, error.localizedDescription());
    showScanRun();
}

void TVKDeviceTestPageStepController::scanHelperDidLoseDevice(TVKScanHelper &) {
    // The scanner went away under its session: whatever was asked ends with the reason, and Scan
    // may be pressed again (a new search finds the scanner if it comes back).
    TVKLog(LogLevel::Warning, "[TVKDeviceTestPageStepController] - The scanner was lost");
    model_.scanRun().scannerLost();
    showScanRun();
}

void TVKDeviceTestPageStepController::displayProgressMessage(const QString &text) {
    progressTextView_->setString(text);
    progressTextView_->show();
    moreInfo_.reset();
    infoButton_->hide();
    warningIconView_->hide();
    if (scanProgressIndicator_->isHidden()) {
        scanProgressIndicator_->show();
        scanProgressIndicator_->setState(1);
    }
}

void TVKDeviceTestPageStepController::displayInfoMessage(const TVKDeviceTestPageStepModel::MoreInfo &info) {
    moreInfo_ = info;
    infoButton_->show();
    progressTextView_->setString(info.title);
    progressTextView_->show();
    warningIconView_->show();
    scanProgressIndicator_->setState(0);
    scanProgressIndicator_->hide();
}

void TVKDeviceTestPageStepController::hideInfoPane() {
    progressTextView_->hide();
    infoButton_->hide();
    if (moreInfoPopover_)
        moreInfoPopover_->close();
    moreInfo_.reset();
    warningIconView_->hide();
    scanProgressIndicator_->setState(0);
    scanProgressIndicator_->hide();
}

void TVKDeviceTestPageStepController::moreInfoButtonPressed() {
    if (moreInfoPopover_) {
        moreInfoPopover_->close();
        return;
    }
    if (!moreInfo_)
        return;
    moreInfoPopover_ =
        TVKMoreInfoPopover::show(contentView(), infoButton_, moreInfo_->title, moreInfo_->description);
}

} // namespace pravon
