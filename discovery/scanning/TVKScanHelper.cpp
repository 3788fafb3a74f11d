/*
 * Drives one scanner through open, select, scan and close as a chain of callbacks, where each
 * request returns at once and a later device report moves the helper on. opened_,
 * operationInProgress_ and scanRequested_ hold the place in that chain and decide which reports
 * count. Bands from both kinds of scan meet in addBand(), which feeds the assembler and sends
 * previews. A scan's end passes through endOfBands() to pick its outcome, then waits on a timer
 * before reportCompletion() tells the delegate. Failures leave through reportError(), and close()
 * may cut in at any stage.
 */
#include "discovery/scanning/TVKScanHelper.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "base/logging/TVKLog.h"

#include <QTimer>
#include <algorithm>

namespace pravon {

namespace {

// The scan area of a feeder's document: A4.
constexpr double kA4WidthMM = 210.0;
constexpr double kA4HeightMM = 297.0;

// A status dictionary as a log line reads it: "{key = value; ...}".
QString describeStatus(const QVariantMap &status) {
    QStringList entries;
    // QVariantMap iterates in key order, so equal dictionaries give equal lines: b = 2 and a = 1
    // read "{a = 1; b = 2}", and an empty map reads "{}".
    for (auto entry = status.begin(); entry != status.end(); ++entry)
        entries.append(entry.key() + QStringLiteral(" = ") + entry.value().toString());
    return QStringLiteral("{") + entries.join(QStringLiteral("; ")) + QStringLiteral("}");
}

} // namespace

std::unique_ptr<TVKScanHelper> TVKScanHelper::helperWithScanner(std::shared_ptr<ScannerSessionDevice> scanner) {
    if (!scanner)
        return nullptr;
    return std::make_unique<TVKScanHelper>(std::move(scanner));
}

// The scanner must not be null, since the methods dereference it without a check;
// helperWithScanner() tests for that first.
TVKScanHelper::TVKScanHelper(std::shared_ptr<ScannerSessionDevice> scanner)
    : scanner_(std::move(scanner)), completionTimer_(std::make_unique<QTimer>()) {
    completionTimer_->setSingleShot(true);
    completionTimer_->setTimerType(Qt::PreciseTimer);
    // The helper owns the timer, which is also the connection's context, so the lambda's `this`
    // cannot outlive the helper.
    QObject::connect(completionTimer_.get(), &QTimer::timeout, completionTimer_.get(), [this] {
        const std::optional<Error> error = std::move(pendingCompletionError_);
        // Moving from an optional leaves it engaged with a moved-from value, so only the reset
        // makes it empty. The local copy also keeps the error unaffected if the delegate calls
        // close() during the report.
        pendingCompletionError_.reset();
        reportCompletion(error);
    });
}

TVKScanHelper::~TVKScanHelper() {
    close();
    // close() leaves the delegate in place when it hands the session over, so it is detached here,
    // but only if it is still this helper; a delegate set by someone else stays.
    if (scanner_ && scanner_->delegate() == this)
        scanner_->setDelegate(nullptr);
}

TVKScanSessionCloser &TVKScanHelper::sessionCloser() {
    // Kept for the life of the process: sessions may still be closing when the screens go.
    static auto *closer = new TVKScanSessionCloser;
    return *closer;
}

double TVKScanHelper::scanCompletionDelayTimeout() {
    return TVKSystemVersionHelper::scanCompletionDelayTimeout();
}

// False only for a selected feeder that reports no document. No selected unit, or a unit that is
// not a feeder, gives true, so callers that need a unit must check for one themselves.
bool TVKScanHelper::isDocumentLoadedToSelectedFunctionalUnit() const {
    const std::optional<ScanFunctionalUnit> &unit = scanner_->selectedFunctionalUnit();
    return !(unit && unit->isDocumentFeeder() && unit->documentLoaded == false);
}

bool TVKScanHelper::isFlatbedAvailable() const {
    const auto &types = scanner_->availableFunctionalUnitTypes();
    return std::find(types.begin(), types.end(), ScanFunctionalUnitType::Flatbed) != types.end();
}

bool TVKScanHelper::isDocumentFeederAvailable() const {
    const auto &types = scanner_->availableFunctionalUnitTypes();
    return std::find(types.begin(), types.end(), ScanFunctionalUnitType::DocumentFeeder) != types.end();
}

// Only registers with the closer; the session is requested in the closer's answer.
// operationInProgress_ stays false during the wait, which is why that answer tests both flags
// again.
void TVKScanHelper::open() {
    if (opened_ || operationInProgress_)
        return;
    TVKLog(LogLevel::Debug, "[TVKScanHelper] - Waiting for close session");
    sessionCloser().waitForCloseDevice(scanner_, this);
}

void TVKScanHelper::scanSessionCloserDidCloseSessionForDevice(TVKScanSessionCloser &,
                                                              const std::shared_ptr<ScannerSessionDevice> &device) {
    // The closer answers with the device object it closed, which may be another object of the
    // same scanner.
    if (!device || device->UUIDString() != scanner_->UUIDString() || opened_ || operationInProgress_)
        return;
    // The flag and the delegate are set before the request, so the outcome reaches this helper in
    // the right state even if it is reported from within the call.
    operationInProgress_ = true;
    scanner_->setDelegate(this);
    TVKLog(LogLevel::Debug, "[TVKScanHelper] - Requesting open session");
    scanner_->requestOpenSession();
}

// Success changes nothing here: the helper counts as open only at deviceDidBecomeReady(), and
// operationInProgress_ stays set until then.
void TVKScanHelper::deviceDidOpenSession(ScannerSessionDevice &, const std::optional<Error> &error) {
    if (!error)
        return;
    TVKLog(LogLevel::Debug, "[TVKScanHelper] - Device is session open eror: %@", error->toString());
    operationInProgress_ = false;
    scanner_->setDelegate(nullptr);
    reportError(SessionOpenFailed, error);
}

void TVKScanHelper::deviceDidBecomeReady(ScannerSessionDevice &) {
    TVKLog(LogLevel::Debug, "[TVKScanHelper] - Device is ready");
    if (opened_)
        return;
    opened_ = true;
    operationInProgress_ = false;
    if (delegate_)
        delegate_->scanHelperDidOpen(*this);
}

void TVKScanHelper::scanPreviewToFunctionalUnit(ScanFunctionalUnitType type) {
    if (!opened_)
        return reportError(SessionNotOpen);
    if (operationInProgress_)
        return reportError(ScannerBusy);
    const std::optional<ScanFunctionalUnit> &selected = scanner_->selectedFunctionalUnit();
    // A unit that is already selected needs no selection report, so the scan starts directly.
    if (selected && selected->type == type) {
        operationInProgress_ = true;
        scanRequested_ = true;
        return obtainImage();
    }
    const auto &types = scanner_->availableFunctionalUnitTypes();
    if (std::find(types.begin(), types.end(), type) != types.end()) {
        // scannerDeviceDidSelectFunctionalUnit() starts a scan only while scanRequested_ is set,
        // so it must be set before the selection is requested.
        scanRequested_ = true;
        operationInProgress_ = true;
        scanner_->requestSelectFunctionalUnit(type);
        return;
    }
    reportError(FunctionalUnitUnavailable);
}

void TVKScanHelper::scannerDeviceDidSelectFunctionalUnit(ScannerSessionDevice &,
                                                         const std::optional<ScanFunctionalUnit> &unit,
                                                         const std::optional<Error> &error) {
    if (error) {
        TVKLog(LogLevel::Warning, "[TVKScanHelper] - Functional unit selection error: %@", error->toString());
        if (!opened_) {
            // The selection the scanner makes as its session opens: the session is of no use.
            operationInProgress_ = false;
            sessionCloser().closeSessionForDevice(scanner_);
            reportError(UnitOrScanFailure, error);
        } else if (scanRequested_) {
            // With the session open and no scan requested, a failed selection is only logged, as
            // nobody is waiting for it.
            reportError(UnitOrScanFailure, error);
        }
        return;
    }
    TVKLog(LogLevel::Info, "[TVKScanHelper] - Functional unit is selected");
    // The selection made while the session opens also arrives here; without the two flags it would
    // start a scan nobody asked for.
    if (unit && opened_ && scanRequested_) {
        TVKLog(LogLevel::Info, "[TVKScanHelper] - Start obtaining image");
        obtainImage();
    }
}

// Both callers have already set the operation flags, so each early exit goes through
// reportError(), which clears them.
void TVKScanHelper::obtainImage() {
    const std::optional<ScanFunctionalUnit> &selected = scanner_->selectedFunctionalUnit();
    if (!selected)
        return reportError(FunctionalUnitUnavailable);
    if (selected->scanInProgress || selected->overviewScanInProgress)
        return reportError(ScannerBusy);
    if (!isDocumentLoadedToSelectedFunctionalUnit()) {
        TVKLog(LogLevel::Warning, "[TVKScanHelper] - Document is not loaded to feeder");
        return reportError(NoDocumentInFeeder);
    }
    // `selected` refers to the scanner's own state, so the scan is set up from a copy that stays
    // the same while the scanner's settings are changed.
    ScanFunctionalUnit unit = *selected;
    if (preferOverviewScan_ && unit.canPerformOverviewScan)
        startOverviewScan(unit);
    else
        startFullScan(unit);
}

// With 50, 75 and 150 dpi the answer is 75; with only 50 and 60 it is 60; a unit that lists no
// resolutions gives 0.
int TVKScanHelper::resolutionFor(const ScanFunctionalUnit &unit) {
    if (const auto resolution = unit.supportedResolutions.smallestAtLeast(kMinimumResolution))
        return *resolution;
    return unit.supportedResolutions.largest().value_or(0);
}

void TVKScanHelper::startOverviewScan(ScanFunctionalUnit &unit) {
    scanner_->setOverviewResolution(resolutionFor(unit));
    overviewAssembler_.reset();
    nextPreviewRow_ = 0;
    previewCurrent_ = false;
    // A refusal left over from an earlier scan would make addBand() drop every band of this one.
    refusedBand_.reset();
    scanner_->requestOverviewScan();
    startObservingOverview();
    // The assembler was just reset, so this sends a null image, which tells the delegate that the
    // previous preview is over.
    if (delegate_)
        delegate_->scanHelperDidUpdatePreviewImage(*this, overviewAssembler_.image());
}

void TVKScanHelper::startFullScan(const ScanFunctionalUnit &unit) {
    // A reference to the scanner's settings, so the values below take effect on the scanner itself
    // and must be complete before requestScan().
    ScanSettings &settings = scanner_->scanSettings();
    if (unit.isDocumentFeeder()) {
        settings.areaXMM = unit.originXMM;
        settings.areaYMM = unit.originYMM;
        settings.areaWidthMM = kA4WidthMM;
        settings.areaHeightMM = kA4HeightMM;
    } else {
        settings.areaXMM = unit.originXMM;
        settings.areaYMM = unit.originYMM;
        settings.areaWidthMM = unit.physicalWidthMM;
        settings.areaHeightMM = unit.physicalHeightMM;
    }
    settings.resolution = resolutionFor(unit);
    // The session always delivers a full scan in bands of rows (memory based).
    settings.color = true;
    // Colour at 8 bits makes the assembler build an 8-bit RGB image. An A4 page at 72 dpi comes to
    // about 595 by 842 pixels.
    settings.bitDepth = 8;
    assembler_.reset();
    nextPreviewRow_ = 0;
    previewCurrent_ = false;
    refusedBand_.reset();
    scanner_->requestScan();
}

void TVKScanHelper::startObservingOverview() {
    if (observingScannerOverview_)
        return;
    observingScannerOverview_ = true;
    // The observer captures `this`, so it must be removed before the helper goes; the destructor
    // does so through close().
    scanner_->setOverviewObserver([this](const ScanBand &band) { addBand(overviewAssembler_, band); });
}

void TVKScanHelper::stopObservingOverview() {
    if (!observingScannerOverview_)
        return;
    observingScannerOverview_ = false;
    scanner_->setOverviewObserver(nullptr);
}

// Bands of a full scan arrive here and go into assembler_, while overview bands come through the
// observer into overviewAssembler_.
void TVKScanHelper::scannerDeviceDidScanToBandData(ScannerSessionDevice &, const ScanBand &band) {
    TVKLog(LogLevel::Debug, "[TVKScanHelper] - Got device scan data");
    addBand(assembler_, band);
}

void TVKScanHelper::addBand(TVKScanBandAssembler &assembler, const ScanBand &band) {
    // After a refused band the scan is being cancelled: the bands still on their way are of a
    // scan that has failed.
    if (refusedBand_)
        return;
    if (const Status added = assembler.addBand(band); !added) {
        TVKLog(LogLevel::Warning, "[TVKScanHelper] - Scan band refused: %@", added.error().toString());
        // Stored before the cancel, so that a completion caused by it finds the refusal in
        // endOfBands().
        refusedBand_ = added.error();
        scanner_->cancelScan();
        return;
    }
    // The image has new rows that no preview shows yet; sendPreview() sets this back to true only
    // if it sends one.
    previewCurrent_ = false;
    sendPreview(assembler, band);
}

std::optional<Error> TVKScanHelper::endOfBands(TVKScanBandAssembler &assembler, std::optional<Error> error) {
    // The refusal outranks the scanner's own error, which after the cancel may only describe the
    // cancelling and would hide the cause.
    if (refusedBand_) {
        std::optional<Error> refused = std::move(refusedBand_);
        refusedBand_.reset();
        return refused;
    }
    if (error)
        return error;
    if (assembler.image().isNull())
        return Error::make(TVKScanBandAssembler::ErrorDomain, TVKScanBandAssembler::NoImage,
                           QStringLiteral("The scanner sent no image"));
    // The last rows of an image of unknown height, which no preview showed yet, and the image
    // in storage of its exact size.
    if (assembler.finish() || !previewCurrent_) {
        // finish() stands first in the condition so that it runs even when the last preview was
        // current. If it replaced the storage, the image is sent again although its pixels are the
        // same.
        previewCurrent_ = true;
        if (delegate_)
            delegate_->scanHelperDidUpdatePreviewImage(*this, assembler.image());
    }
    return std::nullopt;
}

void TVKScanHelper::sendPreview(const TVKScanBandAssembler &assembler, const ScanBand &band) {
    // Added in 64 bits, so a large start row plus the row count cannot overflow an int.
    const qint64 endRow = qint64(band.startRow) + band.numRows;
    const int height = assembler.image().height();
    // With an unknown height (negative lines) the image is only as high as the rows so far, so a
    // band at its end would always seem to complete it. lastFrame keeps the earlier frames of a
    // three-pass scan from counting as complete when they reach the bottom.
    const bool completesImage = band.parameters.lastFrame && band.parameters.lines >= 0 && endRow >= height;
    if (!completesImage && endRow < nextPreviewRow_)
        return;
    // For 1000 rows in bands of 50 the step is 125: the band ending at row 50 is sent and sets the
    // mark to 175, those ending at 100 and 150 are skipped, and 200 is sent. Below 8 rows the
    // division gives 0, hence the minimum of 1.
    nextPreviewRow_ = endRow + (band.parameters.lines >= 0 ? std::max(1, height / kPreviewSteps) : kPreviewRowsUnknownHeight);
    previewCurrent_ = true;
    if (delegate_)
        delegate_->scanHelperDidUpdatePreviewImage(*this, assembler.image());
}

void TVKScanHelper::scannerDeviceDidCompleteOverviewScan(ScannerSessionDevice &, const std::optional<Error> &error) {
    TVKLog(LogLevel::Info, "[TVKScanHelper] - Overview completed");
    stopObservingOverview();
    scheduleCompletion(endOfBands(overviewAssembler_, error));
}

void TVKScanHelper::scannerDeviceDidCompleteScan(ScannerSessionDevice &, const std::optional<Error> &error) {
    TVKLog(LogLevel::Info, "[TVKScanHelper] - Scan completed");
    // Must come before the reset, since it reads the assembled image and may send it as the last
    // preview. Afterwards scannedImage() is null, so a delegate that needs the image keeps the one
    // from the preview.
    std::optional<Error> ended = endOfBands(assembler_, error);
    assembler_.reset();
    scheduleCompletion(std::move(ended));
}

void TVKScanHelper::scheduleCompletion(std::optional<Error> error) {
    pendingCompletionError_ = std::move(error);
    // The delay is in seconds and the timer takes milliseconds, so 0.5 becomes 500. Starting a
    // running timer restarts it, and operationInProgress_ stays set until it fires.
    completionTimer_->start(int(scanCompletionDelayTimeout() * 1000.0));
}

void TVKScanHelper::reportCompletion(const std::optional<Error> &error) {
    // Cleared before the delegate is called, so it can request the next scan from inside its
    // callback.
    scanRequested_ = false;
    operationInProgress_ = false;
    if (!error) {
        if (delegate_)
            delegate_->scanHelperDidFinishPreview(*this);
        return;
    }
    const std::optional<ScanFunctionalUnit> &unit = scanner_->selectedFunctionalUnit();
    // The scanner's "no documents" status becomes NoDocumentInFeeder only if the selected unit is
    // a feeder that still reports itself empty; otherwise the general failure code is used.
    const bool emptyFeeder = error->domain == ScannerErrorDomain && error->code == ScannerStatus::NoDocuments &&
                             unit && unit->isDocumentFeeder() && !isDocumentLoadedToSelectedFunctionalUnit();
    reportError(emptyFeeder ? NoDocumentInFeeder : UnitOrScanFailure, error);
}

void TVKScanHelper::reportError(int code, const std::optional<Error> &underlying) {
    // The state is cleared even without a delegate, and before the delegate hears of the error.
    operationInProgress_ = false;
    scanRequested_ = false;
    if (!delegate_)
        return;
    Error error(ErrorDomain, code);
    if (underlying) {
        error.setUnderlyingError(*underlying);
        // The cause's text becomes the description of the outer error, so a delegate can show it
        // without unwrapping the underlying one.
        error.userInfo.insert(Error::LocalizedDescriptionKey, underlying->localizedDescription());
    }
    delegate_->scanHelperDidReportError(*this, error);
}

void TVKScanHelper::deviceDidReceiveStatusInformation(ScannerSessionDevice &, const QVariantMap &status) {
    TVKLog(LogLevel::Info, "[TVKScanHelper] - Got device status: %@", describeStatus(status));
    if (delegate_)
        delegate_->scanHelperDidUpdateStatusInfo(*this, status);
}

// Passed on without touching the state: a running scan still ends through its own completion
// report.
void TVKScanHelper::deviceDidEncounterError(ScannerSessionDevice &, const Error &error) {
    if (delegate_)
        delegate_->scanHelperDidEncounterError(*this, error);
}

void TVKScanHelper::deviceDidCloseSession(ScannerSessionDevice &, const std::optional<Error> &) {
    opened_ = false;
}

void TVKScanHelper::didRemoveDevice(ScannerSessionDevice &) {
    TVKLog(LogLevel::Debug, "[TVKScanHelper] - Device is removed");
    if (delegate_)
        delegate_->scanHelperDidLoseDevice(*this);
    stopObservingOverview();
    // The device is gone, so no close is requested; with both flags down, a later close() only
    // detaches the delegate.
    opened_ = false;
    operationInProgress_ = false;
}

void TVKScanHelper::close() {
    // Stopping the timer drops a completion that is still waiting, so the delegate gets no scan
    // result after closing.
    completionTimer_->stop();
    pendingCompletionError_.reset();
    refusedBand_.reset();
    scanRequested_ = false;
    stopObservingOverview();
    sessionCloser().cancelWaitingForCloseDevice(nullptr, this);
    // Also true while the session is still opening, so a half-opened session goes to the closer
    // too.
    if (opened_ || operationInProgress_) {
        TVKLog(LogLevel::Debug, "[TVKScanHelper] - Requesting close session");
        if (scanner_->hasOpenSession())
            scanner_->cancelScan();
        sessionCloser().closeSessionForDevice(scanner_);
        operationInProgress_ = false;
        // With both flags down, a second close(), such as the destructor's, does not hand the
        // session over again.
        opened_ = false;
    } else if (scanner_->delegate() == this) {
        scanner_->setDelegate(nullptr);
    }
}

} // namespace pravon
