#include "screens/setup/model/TVKScanTestRun.h"

#include "base/logging/TVKLog.h"
#include "discovery/printer/ITVKPrinter.h"
#include "platform/scan/ScannerDeviceWatcher.h"

#include <QTimer>

#include <algorithm>

namespace pravon {

TVKScanTestRun::TVKScanTestRun(QObject *parent) : QObject(parent) {
    stallTimer_.setSingleShot(true);
    connect(&stallTimer_, &QTimer::timeout, this, &TVKScanTestRun::giveUpScanning);
}

TVKScanTestRun::~TVKScanTestRun() {
    if (helper_) {
        helper_->setDelegate(nullptr);
        helper_->close();
    }
    if (browser_) {
        browser_->setDelegate(nullptr);
        browser_->stop();
    }
}

void TVKScanTestRun::setDevice(std::shared_ptr<ITVKPrinter> device, Timing timing) {
    device_ = std::move(device);
    timing_ = timing;
}

void TVKScanTestRun::start() {
    startBrowser();
    emit changed();
}

void TVKScanTestRun::startBrowser() {
    if (browser_ || !device_)
        return;
    browser_ = timing_.listIntervalMs > 0 ? TVKICDeviceBrowser::make(device_, nullptr, UsbPortPaths(),
                                                                     Seconds(timing_.listIntervalMs / 1000.0))
                                          : TVKICDeviceBrowser::make(device_);
    browser_->setDelegate(this);
    browser_->start();
}

void TVKScanTestRun::scan() {
    const Action action = requestScan(helper_ != nullptr, helper_ && helper_->isOpened(), isScannerBusy());
    if (action == Action::None) {
        TVKLog(LogLevel::Debug, "[TVKScanTestRun] - Scanner operation is in progress");
        return;
    }
    previewImage_ = ScanImage();
    encounteredError_.reset();
    switch (action) {
    case Action::StartScan:
        startScanning();
        break;
    case Action::OpenScanner:
        openScanner();
        break;
    default:
        TVKLog(LogLevel::Info, "[TVKScanTestRun] - The scanner is not known yet, searching");
        // An AirScan scanner already waiting for the maker's keeps its grace.
        if (!airScanCandidate_)
            restartSearchTimer(timing_.searchTimeoutMs, std::nullopt);
        startBrowser();
        break;
    }
    emit changed();
}

void TVKScanTestRun::close() {
    stopOpenTimer();
    closeHelper();
    closed();
    restartStallTimer();
    stopSearchTimer();
    airScanCandidate_.reset();
    if (browser_) {
        browser_->setDelegate(nullptr);
        browser_->stop();
        browser_.reset();
    }
    emit changed();
}

void TVKScanTestRun::dropScanner() {
    setScanner(std::nullopt);
}

void TVKScanTestRun::clearPreview() {
    previewImage_ = ScanImage();
    emit changed();
}

void TVKScanTestRun::closeHelper() {
    if (helper_ && (helper_->isOpened() || helper_->isOperationInProgress())) {
        helper_->setDelegate(nullptr);
        helper_->close();
    }
}

bool TVKScanTestRun::isScannerBusy() const {
    return helper_ && helper_->isOperationInProgress();
}

void TVKScanTestRun::setScanner(const std::optional<ScannerDevice> &scanner) {
    if (scanner_ == scanner)
        return;
    stopSearchTimer();
    stopOpenTimer();
    airScanCandidate_.reset();
    if (helper_) {
        helper_->setDelegate(nullptr);
        helper_->close();
    }
    scanner_ = scanner;
    helper_ = scanner ? TVKScanHelper::helperWithScanner(ScannerSessionDevice::make(*scanner)) : nullptr;
    if (helper_)
        helper_->setPreferOverviewScan(true);
    emit scannerChanged(scanner_);
    // A scan running on the scanner left ends with the reason; one asked for goes on with the
    // new scanner, and without one it ends with the reason too.
    if (!helper_ || phase_ == Phase::Scanning)
        scannerLost();
    else if (isScanRequested())
        openScanner();
    else
        scannerFound();
    restartStallTimer();
    emit changed();
}

void TVKScanTestRun::openScanner() {
    helper_->setDelegate(this);
    // The open is bounded: a scanner that never answers must not leave the run opening for ever.
    stopOpenTimer();
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        openTimer_ = nullptr;
        giveUpOpening();
    });
    timer->start(std::max(timing_.openTimeoutMs, 0));
    openTimer_ = timer;
    helper_->open();
    // A helper that is open already answered at once.
    if (helper_ && helper_->isOpened())
        stopOpenTimer();
}

void TVKScanTestRun::stopOpenTimer() {
    if (openTimer_) {
        openTimer_->stop();
        openTimer_->deleteLater();
        openTimer_ = nullptr;
    }
}

void TVKScanTestRun::giveUpOpening() {
    if (!helper_ || helper_->isOpened())
        return;
    TVKLog(LogLevel::Error, "[TVKScanTestRun] - The scanner did not open within %@ ms",
           QString::number(timing_.openTimeoutMs));
    // The session goes to the closer, which closes it once its open returns.
    replaceHelper();
    openTimedOut();
    emit changed();
}

void TVKScanTestRun::giveUpScanning() {
    if (!helper_ || phase_ != Phase::Scanning)
        return;
    TVKLog(LogLevel::Error, "[TVKScanTestRun] - The scanner sent nothing for %@ ms during the scan",
           QString::number(timing_.stallTimeoutMs));
    // The scan is cancelled and the session goes to the closer, which closes it once the
    // scanner's call returns.
    replaceHelper();
    scanStalled();
    emit changed();
}

void TVKScanTestRun::replaceHelper() {
    // The scanner stays known with a new helper, whose open waits for the old session's close.
    helper_->setDelegate(nullptr);
    helper_->close();
    helper_ = scanner_ ? TVKScanHelper::helperWithScanner(ScannerSessionDevice::make(*scanner_)) : nullptr;
    if (helper_)
        helper_->setPreferOverviewScan(true);
}

void TVKScanTestRun::restartStallTimer() {
    if (phase_ == Phase::Scanning)
        stallTimer_.start(std::max(timing_.stallTimeoutMs, 0));
    else
        stallTimer_.stop();
}

void TVKScanTestRun::startScanning() {
    const auto &types = helper_->scanner()->availableFunctionalUnitTypes();
    ScanFunctionalUnitType unit = types.empty() ? ScanFunctionalUnitType::Flatbed : types.front();
    if (helper_->isFlatbedAvailable())
        unit = ScanFunctionalUnitType::Flatbed;
    else if (helper_->isDocumentFeederAvailable())
        unit = ScanFunctionalUnitType::DocumentFeeder;
    scanStarted();
    // The scan is bounded between the scanner's reports; a refusal at once stops the limit again.
    restartStallTimer();
    helper_->scanPreviewToFunctionalUnit(unit);
}

void TVKScanTestRun::restartSearchTimer(int ms, std::optional<ScannerDevice> candidate) {
    stopSearchTimer();
    airScanCandidate_ = std::move(candidate);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        searchTimer_ = nullptr;
        const std::optional<ScannerDevice> waiting = std::exchange(airScanCandidate_, std::nullopt);
        if (waiting && !scanner_) {
            TVKLog(LogLevel::Info,
                   "[TVKScanTestRun] - The maker's scanner did not come: the AirScan scanner is taken");
            setScanner(waiting);
            return;
        }
        searchTimedOut();
        emit changed();
    });
    timer->start(ms);
    searchTimer_ = timer;
    // While the wait lasts the scanners are listed more often than at the watch's own pace, so
    // that one that appears is found within the wait. The relisting timer ends with the wait's.
    if (timing_.relistMs > 0) {
        auto *relist = new QTimer(timer);
        const auto listNow = [this] {
            if (browser_ && browser_->deviceBrowser())
                browser_->deviceBrowser()->listSoon();
        };
        connect(relist, &QTimer::timeout, this, listNow);
        listNow();
        relist->start(timing_.relistMs);
    }
}

void TVKScanTestRun::stopSearchTimer() {
    if (searchTimer_) {
        searchTimer_->stop();
        searchTimer_->deleteLater();
        searchTimer_ = nullptr;
    }
}

void TVKScanTestRun::scanHelperDidOpen(TVKScanHelper &helper) {
    TVKLog(LogLevel::Debug, "[TVKScanTestRun] - Scan Helper did open");
    stopOpenTimer();
    const bool ready = helper.isFlatbedAvailable() || helper.isDocumentLoadedToSelectedFunctionalUnit();
    if (scannerOpened(ready) == Action::StartScan)
        startScanning();
    emit changed();
}

void TVKScanTestRun::scanHelperDidUpdateStatusInfo(TVKScanHelper &helper, const QVariantMap &status) {
    if (isScanning())
        statusChanged(status.value(ScannerStatusNotificationKey).toString() == ScannerStatusWarmingUp);
    else
        documentStatusChanged(
            helper.isFlatbedAvailable() || helper.isDocumentLoadedToSelectedFunctionalUnit(), completed_);
    restartStallTimer();
    emit changed();
}

void TVKScanTestRun::scanHelperDidUpdatePreviewImage(TVKScanHelper &, const ScanImage &image) {
    previewImage_ = image;
    restartStallTimer();
    emit changed();
}

void TVKScanTestRun::scanHelperDidFinishPreview(TVKScanHelper &) {
    scanFinished();
    restartStallTimer();
    // The scan finished, yet the scanner reported an error beside it: the user is told.
    if (encounteredError_) {
        notice_ = Notice::ScannerError;
        errorDescription_ = encounteredError_->localizedDescription();
    }
    emit changed();
    emit scanCompleted();
}

void TVKScanTestRun::scanHelperDidReportError(TVKScanHelper &, const Error &error) {
    stopOpenTimer();
    scanFailed(error.code, TVKScanHelper::NoDocumentInFeeder, error.localizedDescription());
    restartStallTimer();
    emit changed();
}

void TVKScanTestRun::scanHelperDidLoseDevice(TVKScanHelper &) {
    // The scanner went away under its session: whatever was asked ends with the reason, and Scan
    // may be pressed again (a new search finds the scanner if it comes back).
    TVKLog(LogLevel::Warning, "[TVKScanTestRun] - The scanner was lost");
    stopOpenTimer();
    scannerLost();
    restartStallTimer();
    // The helper is still on the stack: it is dropped on the next turn of the event loop.
    const std::optional<ScannerDevice> lost = scanner_;
    QTimer::singleShot(0, this, [this, lost] {
        if (scanner_ == lost)
            setScanner(std::nullopt);
    });
    emit changed();
}

void TVKScanTestRun::scanHelperDidEncounterError(TVKScanHelper &, const Error &error) {
    TVKLog(LogLevel::Debug, "[TVKScanTestRun] - Scan Helper did encounter error: %@", error.toString());
    encounteredError_ = error;
}

void TVKScanTestRun::deviceBrowserDidResolveProperQZDevice(TVKICDeviceBrowser &,
                                                           const ScannerDevice &device) {
    if (!device.isScanner)
        return;
    // The maker's scanner is preferred, but never takes the place of a scanner in use.
    if (scanner_ && (phase_ != Phase::Idle || isScannerBusy()))
        return;
    TVKLog(LogLevel::Info, "[TVKScanTestRun] - The maker's scanner is found");
    setScanner(device);
}

void TVKScanTestRun::deviceBrowserDidResolveProperAirScanDevice(TVKICDeviceBrowser &,
                                                                const ScannerDevice &device) {
    if (scanner_ || !device.isScanner)
        return;
    if (timing_.airScanOnlyWhenCapable && !(device_ && device_->isAirScanCapable()))
        return;
    if (timing_.airScanGraceMs <= 0) {
        setScanner(device);
        return;
    }
    TVKLog(LogLevel::Info, "[TVKScanTestRun] - An AirScan scanner is found, waiting for the maker's");
    restartSearchTimer(timing_.airScanGraceMs, device);
    emit changed();
}

void TVKScanTestRun::deviceBrowserDidRemoveProperDevice(TVKICDeviceBrowser &, const ScannerDevice &device) {
    if (scanner_ && scanner_->name() == device.name()) {
        TVKLog(LogLevel::Warning, "[TVKScanTestRun] - The scanner was removed");
        // Told before the scanner is dropped, so that a scan asked for or running ends with the
        // reason rather than quietly.
        scannerLost();
        setScanner(std::nullopt);
        emit changed();
        return;
    }
    if (airScanCandidate_ && airScanCandidate_->name() == device.name()) {
        TVKLog(LogLevel::Warning, "[TVKScanTestRun] - The AirScan scanner waiting was removed");
        airScanCandidate_.reset();
        // A scan asked for waits on for the scanner with the search's whole time-out.
        if (isScanRequested())
            restartSearchTimer(timing_.searchTimeoutMs, std::nullopt);
        else
            stopSearchTimer();
        emit changed();
    }
}

TVKScanTestRun::Action TVKScanTestRun::requestScan(bool scannerKnown, bool scannerOpen, bool scannerBusy) {
    if (scannerBusy || phase_ == Phase::Scanning)
        return Action::None;
    completed_ = false;
    errorDescription_.clear();
    if (scannerKnown && scannerOpen)
        return Action::StartScan;
    notice_ = Notice::Connecting;
    if (scannerKnown) {
        phase_ = Phase::Opening;
        return Action::OpenScanner;
    }
    phase_ = Phase::Searching;
    return Action::SearchScanner;
}

TVKScanTestRun::Action TVKScanTestRun::scannerOpened(bool documentReady) {
    notice_ = documentReady ? Notice::None : Notice::NoDocument;
    if (!isScanRequested())
        return Action::None;
    return Action::StartScan;
}

void TVKScanTestRun::scanStarted() {
    phase_ = Phase::Scanning;
    notice_ = Notice::Scanning;
}

void TVKScanTestRun::statusChanged(bool warmingUp) {
    if (phase_ == Phase::Scanning)
        notice_ = warmingUp ? Notice::WarmingUp : Notice::Scanning;
}

void TVKScanTestRun::documentStatusChanged(bool documentReady, bool afterCompletedScan) {
    if (phase_ == Phase::Scanning)
        return;
    if (!documentReady && !afterCompletedScan)
        notice_ = Notice::NoDocument;
    else if (documentReady && notice_ == Notice::NoDocument)
        notice_ = Notice::None;
}

void TVKScanTestRun::scanFinished() {
    phase_ = Phase::Idle;
    notice_ = Notice::None;
    completed_ = true;
}

void TVKScanTestRun::scanFailed(int code, int noDocumentCode, const QString &description) {
    phase_ = Phase::Idle;
    if (code == noDocumentCode) {
        notice_ = Notice::NoDocument;
        return;
    }
    notice_ = Notice::ScannerError;
    errorDescription_ = description;
}

void TVKScanTestRun::scannerLost() {
    // A scan asked for or running ends with the reason; an idle run has nothing to tell.
    if (phase_ != Phase::Idle)
        notice_ = Notice::ScannerNotReachable;
    else if (isSpinning())
        notice_ = Notice::None;
    phase_ = Phase::Idle;
}

void TVKScanTestRun::openTimedOut() {
    if (isScanRequested())
        notice_ = Notice::ScannerNotReachable;
    phase_ = Phase::Idle;
}

void TVKScanTestRun::scanStalled() {
    // The scanner stopped answering during the scan: told as a scanner that cannot be reached.
    if (phase_ == Phase::Scanning)
        notice_ = Notice::ScannerNotReachable;
    phase_ = Phase::Idle;
}

void TVKScanTestRun::searchTimedOut() {
    if (phase_ == Phase::Searching || phase_ == Phase::Opening)
        notice_ = Notice::ScannerNotReachable;
    phase_ = Phase::Idle;
}

void TVKScanTestRun::scannerFound() {
    if (phase_ == Phase::Idle && notice_ == Notice::ScannerNotReachable)
        notice_ = Notice::None;
}

void TVKScanTestRun::closed() {
    if (isSpinning())
        notice_ = Notice::None;
    phase_ = Phase::Idle;
}

bool TVKScanTestRun::isSpinning() const {
    return notice_ == Notice::Connecting || notice_ == Notice::Scanning || notice_ == Notice::WarmingUp;
}

} // namespace pravon
