#include "screens/setup/TVKDeviceTestPageStepController.h"

#include "base/core/TVKLocalized.h"
#include "analytics/usage/ITVKUsageTracker.h"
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
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pravon {

TVKDeviceTestPageStepController::TVKDeviceTestPageStepController(std::shared_ptr<ITVKPrinter> device,
                                                                 QString testPageTitle, ITVKUsageTracker *usageTracker)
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
    const int width = std::max(printTestPageButton_->sizeHint().width(), scanTestPageButton_->sizeHint().width());
    printTestPageButton_->setFixedWidth(width);
    scanTestPageButton_->setFixedWidth(width);
    printTestPageExplanationLabel_->setText(TVKDeviceTestPageStepModel::printExplanation());
    scanTestPageExplanationLabel_->setText(TVKDeviceTestPageStepModel::scanExplanation());
    progressTextView_->setFont(fonts.descriptionSmallFont());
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

    connect(printTestPageButton_, &QPushButton::clicked, this, &TVKDeviceTestPageStepController::printTestPage);
    connect(scanTestPageButton_, &QPushButton::clicked, this, &TVKDeviceTestPageStepController::scanTestPage);
    connect(selectTabControl_, &QTabBar::currentChanged, this, &TVKDeviceTestPageStepController::selectControlTab);
    connect(infoButton_, &QAbstractButton::clicked, this, &TVKDeviceTestPageStepController::moreInfoButtonPressed);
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
    printTestPageExplanationLabel_->setText(TVKDeviceTestPageStepModel::printExplanation(preferredPaper_->localizedName()));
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
    const QImage &image = selectTabControl_->currentIndex() == TVKDeviceTestPageStepModel::ScanTab ? scanImage_ : printImage_;
    previewImageView_->setPixmap(image.isNull() ? QPixmap()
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
    updateScanningControls();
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
    model_.setScanRequested(false);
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
    if (printer_.isEmpty())
        return;
    printTestPageButton_->setEnabled(false);
    const QPointer<TVKDeviceTestPageStepController> self(this);
    const std::shared_ptr<TVKPaper> paper = preferredPaper_;
    DispatchQueue::global()->async([self, queue = printer_, paper, label = testPageTitle_] {
        const Result<int> job = TVKTestPagePrinter::print(queue, paper.get(), label, TVKDeviceTestPageStepModel::jobTitle());
        if (!job.ok())
            TVKLog(LogLevel::Error, "[TVKDeviceTestPageStepController] - Test page not printed: %@", job.error().toString());
        DispatchQueue::main()->async([self, printed = job.ok()] {
            if (!self)
                return;
            self->printTestPageButton_->setEnabled(true);
            if (printed) {
                self->model_.setPagePrinted(true);
                self->updateHeaderProgress();
            }
            self->sendUsageEvent(QStringLiteral("TestPageDidPrint"), -1);
            emit self->printFinished(printed);
        });
    });
}

void TVKDeviceTestPageStepController::sendUsageEvent(const QString &action, std::int64_t value) {
    if (!usageTracker_)
        return;
    usageTracker_->sendEvent(QStringLiteral("PrintQueueSetup"), action, device_ ? device_->modelName() : QString(), value);
    usageTracker_->dispatch();
}

void TVKDeviceTestPageStepController::scanTestPage() {
    if ((helper_ && helper_->isOperationInProgress()) || model_.isScanning()) {
        TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - Scanner operation is in progress");
        return;
    }
    model_.setScanCompleted(false);
    setScanImage(QImage());
    if (helper_ && helper_->isOpened()) {
        TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - Scanner is opened, starting preview");
        return startScanning();
    }
    model_.setScanRequested(true);
    if (helper_)
        return openScanner();
    TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - Scanner is not resolved opened, waiting");
    if (!browser_) {
        TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - Start ICDevice browser");
        browser_ = TVKICDeviceBrowser::make(device_);
        browser_->setDelegate(this);
        browser_->start();
    }
    restartDiscoveryTimer(kScannerSearchTimeoutMs, std::nullopt);
    displayProgressMessage(TVKDeviceTestPageStepModel::connectingMessage());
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
            TVKLog(LogLevel::Warning, "[TVKDeviceTestPageStepController] - AirScan scanner is found, go with it");
            setScanner(waiting);
            return;
        }
        TVKLog(LogLevel::Error, "[TVKDeviceTestPageStepController] - ICDevice resolve timeout");
        displayInfoMessage(TVKDeviceTestPageStepModel::scannerNotReachable(
            device_ ? quint64(device_->locationType()) : quint64(0), device_ && device_->isAirPrintCapable()));
        model_.setScanRequested(false);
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

void TVKDeviceTestPageStepController::deviceBrowserDidResolveProperQZDevice(TVKICDeviceBrowser &, const ScannerDevice &device) {
    if (!device.isScanner)
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - resolved QZ ICDevice");
    setScanner(device);
}

void TVKDeviceTestPageStepController::deviceBrowserDidResolveProperAirScanDevice(TVKICDeviceBrowser &,
                                                                                 const ScannerDevice &device) {
    if (scanner_ || !device.isScanner)
        return;
    TVKLog(LogLevel::Info, "[TVKDeviceTestPageStepController] - resolved AirScan ICDevice, waiting for QZ");
    restartDiscoveryTimer(kAirScanGraceMs, device);
}

void TVKDeviceTestPageStepController::deviceBrowserDidRemoveProperDevice(TVKICDeviceBrowser &, const ScannerDevice &device) {
    if (scanner_ && scanner_->name() == device.name()) {
        TVKLog(LogLevel::Warning, "[TVKDeviceTestPageStepController] - ICDevice was removed");
        closeScanner();
        setScanner(std::nullopt);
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
    updateScanningControls();
    if (helper_ && model_.isScanRequested())
        openScanner();
}

void TVKDeviceTestPageStepController::openScanner() {
    helper_->setDelegate(this);
    helper_->open();
    if (helper_->isOpened()) {
        hideInfoPane();
    } else {
        scanTestPageButton_->setEnabled(false);
        displayProgressMessage(TVKDeviceTestPageStepModel::connectingMessage());
    }
}

void TVKDeviceTestPageStepController::closeScanner() {
    if (helper_ && (helper_->isOpened() || helper_->isOperationInProgress())) {
        helper_->setDelegate(nullptr);
        helper_->close();
        model_.setScanning(false);
        model_.setScanRequested(false);
    }
    stopDiscoveryTimer();
    if (browser_) {
        browser_->setDelegate(nullptr);
        browser_->stop();
        browser_.reset();
    }
}

void TVKDeviceTestPageStepController::updateScanningControls() {
    model_.setScanning(false);
    scanTestPageButton_->setEnabled(true);
    stopDiscoveryTimer();
    if (helper_) {
        hideInfoPane();
    } else if (model_.isScanRequested()) {
        displayInfoMessage(TVKDeviceTestPageStepModel::scannerNotReachable(
            device_ ? quint64(device_->locationType()) : quint64(0), device_ && device_->isAirPrintCapable()));
        model_.setScanRequested(false);
    }
}

void TVKDeviceTestPageStepController::startScanning() {
    const auto &types = helper_->scanner()->availableFunctionalUnitTypes();
    ScanFunctionalUnitType unit = types.empty() ? ScanFunctionalUnitType::Flatbed : types.front();
    if (helper_->isFlatbedAvailable())
        unit = ScanFunctionalUnitType::Flatbed;
    else if (helper_->isDocumentFeederAvailable())
        unit = ScanFunctionalUnitType::DocumentFeeder;
    model_.setScanning(true);
    scanTestPageButton_->setEnabled(false);
    displayProgressMessage(TVKDeviceTestPageStepModel::scanningMessage());
    helper_->scanPreviewToFunctionalUnit(unit);
}

void TVKDeviceTestPageStepController::scanHelperDidOpen(TVKScanHelper &helper) {
    TVKLog(LogLevel::Debug, "[TVKDeviceTestPageStepController] - Scan Helper did open");
    if (helper.isFlatbedAvailable() || helper.isDocumentLoadedToSelectedFunctionalUnit())
        hideInfoPane();
    else
        displayInfoMessage(TVKDeviceTestPageStepModel::noDocument());
    if (model_.isScanRequested()) {
        TVKLog(LogLevel::Debug, "[TVKDeviceTestPageStepController] - Scan did requested, starting.");
        startScanning();
    } else {
        scanTestPageButton_->setEnabled(true);
    }
}

void TVKDeviceTestPageStepController::scanHelperDidUpdateStatusInfo(TVKScanHelper &helper, const QVariantMap &status) {
    if (model_.isScanning()) {
        displayProgressMessage(status.value(ScannerStatusNotificationKey).toString() == ScannerStatusWarmingUp
                                   ? TVKDeviceTestPageStepModel::warmingUpMessage()
                                   : TVKDeviceTestPageStepModel::scanningMessage());
        return;
    }
    if (!helper.isFlatbedAvailable() && !helper.isDocumentLoadedToSelectedFunctionalUnit()) {
        if (!model_.isScanCompleted())
            displayInfoMessage(TVKDeviceTestPageStepModel::noDocument());
    } else if (progressTextView_->toPlainText() == TVKDeviceTestPageStepModel::noDocument().title) {
        hideInfoPane();
    }
}

void TVKDeviceTestPageStepController::scanHelperDidUpdatePreviewImage(TVKScanHelper &, const QImage &image) {
    setScanImage(image);
}

void TVKDeviceTestPageStepController::scanHelperDidFinishPreview(TVKScanHelper &) {
    model_.setScanning(false);
    model_.setScanRequested(false);
    model_.setScanCompleted(true);
    scanTestPageButton_->setEnabled(true);
    hideInfoPane();
    model_.setPageScanned(true);
    updateHeaderProgress();
    sendUsageEvent(QStringLiteral("TestPageDidScan"), 1);
}

void TVKDeviceTestPageStepController::scanHelperDidReportError(TVKScanHelper &, const Error &error) {
    model_.setScanRequested(false);
    if (error.code == TVKScanHelper::NoDocumentInFeeder)
        displayInfoMessage(TVKDeviceTestPageStepModel::noDocument());
    else
        displayInfoMessage(TVKDeviceTestPageStepModel::scannerError(error.localizedDescription()));
    model_.setScanning(false);
    scanTestPageButton_->setEnabled(true);
}

void TVKDeviceTestPageStepController::scanHelperDidLoseDevice(TVKScanHelper &) {
    model_.setScanning(false);
    model_.setScanRequested(false);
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
    moreInfoPopover_ = TVKMoreInfoPopover::show(contentView(), infoButton_, moreInfo_->title, moreInfo_->description);
}

} // namespace pravon
