// One scanning session of a scanner for the setup screens: opens the session (after the shared
// closer has finished closing an earlier session of the same scanner), selects the functional
// unit (flatbed or feeder), runs an overview scan (the scanner's preview) or a full scan, and
// assembles the full scan's bands into one image (TVKScanBandAssembler), reporting progress,
// preview images and errors to its delegate. Closing hands the session to the closer; releasing
// a helper closes it.
//
// Previews of a scan in progress go to the delegate once per eighth of the image's rows (every
// kPreviewRowsUnknownHeight rows when the height is not known) and for the band that completes
// the image: each preview the delegate keeps costs a copy of the whole image at the next band,
// so one per band would copy a large page once per band.
//
// Every failure reaches the delegate as an error of ErrorDomain with one of the codes below and
// leaves no operation in progress; a scan request that fails ends (the request is no longer
// pending). A unit selection that fails after the session is open ends a requested scan with
// code 3. A unit without a resolution of at least 72 dpi scans at its highest one. A band the
// assembler refuses (another width, rows past the image, too large) cancels the scan, which
// then ends once with code 3 and the refusal as the underlying error; so does a scan that ends
// without sending any rows. A scan that ends well sends the finished image as a last preview
// when no preview showed it whole yet (an image of unknown height).
//
// Threads: main thread only. Owns its device while it holds it and the image being assembled;
// the delegate is not owned (its holder clears it).
#pragma once

#include "discovery/scanning/TVKScanBandAssembler.h"
#include "discovery/scanning/TVKScanHelperDelegate.h"
#include "discovery/scanning/TVKScanSessionCloser.h"

#include <memory>

class QTimer;

namespace pravon {

class TVKScanHelper : public IScannerSessionDeviceDelegate, public TVKScanSessionCloserDelegate {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.scanner");
    enum ErrorCode {
        SessionNotOpen = 1,
        SessionOpenFailed = 2,
        UnitOrScanFailure = 3,
        FunctionalUnitUnavailable = 4,
        NoDocumentInFeeder = 5,
        ScannerBusy = 6,
    };
    // The lowest resolution an overview or full scan uses, where the unit has one that high.
    static constexpr int kMinimumResolution = 72;
    static constexpr int kPreviewSteps = 8;
    static constexpr int kPreviewRowsUnknownHeight = 256;

    // Null for a null scanner.
    static std::unique_ptr<TVKScanHelper> helperWithScanner(std::shared_ptr<ScannerSessionDevice> scanner);
    explicit TVKScanHelper(std::shared_ptr<ScannerSessionDevice> scanner);
    ~TVKScanHelper() override;
    TVKScanHelper(const TVKScanHelper &) = delete;
    TVKScanHelper &operator=(const TVKScanHelper &) = delete;

    // The process's one closer, made on first use and kept for the life of the process.
    static TVKScanSessionCloser &sessionCloser();

    void open();
    void close();
    void scanPreviewToFunctionalUnit(ScanFunctionalUnitType type);

    const std::shared_ptr<ScannerSessionDevice> &scanner() const { return scanner_; }
    TVKScanHelperDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKScanHelperDelegate *delegate) { delegate_ = delegate; }
    bool isOpened() const { return opened_; }
    bool isOperationInProgress() const { return operationInProgress_; }
    bool isScanRequested() const { return scanRequested_; }
    bool preferOverviewScan() const { return preferOverviewScan_; }
    void setPreferOverviewScan(bool prefer) { preferOverviewScan_ = prefer; }
    bool isObservingScannerOverview() const { return observingScannerOverview_; }
    // The image being assembled from a full scan's bands (null outside a full scan).
    const ScanImage &scannedImage() const { return assembler_.image(); }
    // The colour profile the bands named (null without one).
    const std::shared_ptr<TVKScanColorProfile> &scanBandColorSpace() const { return assembler_.colorProfile(); }
    // Seconds between the scanner's completion report and the helper's own.
    static double scanCompletionDelayTimeout();
    bool isDocumentLoadedToSelectedFunctionalUnit() const;
    bool isFlatbedAvailable() const;
    bool isDocumentFeederAvailable() const;

    // The closer's answer: the device is free to open.
    void scanSessionCloserDidCloseSessionForDevice(TVKScanSessionCloser &closer,
                                                   const std::shared_ptr<ScannerSessionDevice> &device) override;
    // The device's reports.
    void deviceDidOpenSession(ScannerSessionDevice &device, const std::optional<Error> &error) override;
    void deviceDidBecomeReady(ScannerSessionDevice &device) override;
    void deviceDidCloseSession(ScannerSessionDevice &device, const std::optional<Error> &error) override;
    void didRemoveDevice(ScannerSessionDevice &device) override;
    void deviceDidReceiveStatusInformation(ScannerSessionDevice &device, const QVariantMap &status) override;
    void deviceDidEncounterError(ScannerSessionDevice &device, const Error &error) override;
    void scannerDeviceDidSelectFunctionalUnit(ScannerSessionDevice &device, const std::optional<ScanFunctionalUnit> &unit,
                                              const std::optional<Error> &error) override;
    void scannerDeviceDidScanToBandData(ScannerSessionDevice &device, const ScanBand &band) override;
    void scannerDeviceDidCompleteOverviewScan(ScannerSessionDevice &device, const std::optional<Error> &error) override;
    void scannerDeviceDidCompleteScan(ScannerSessionDevice &device, const std::optional<Error> &error) override;

private:
    void obtainImage();
    void startOverviewScan(ScanFunctionalUnit &unit);
    void startFullScan(const ScanFunctionalUnit &unit);
    void startObservingOverview();
    // Sends the assembler's image as a preview when one is due (see above).
    void sendPreview(const TVKScanBandAssembler &assembler, const ScanBand &band);
    // A band of the scan into that assembler; a refused one cancels the scan.
    void addBand(TVKScanBandAssembler &assembler, const ScanBand &band);
    // The scan into that assembler ended with `error`: the error its completion reports (the
    // refused band's first), after the last preview of a scan that ended well.
    std::optional<Error> endOfBands(TVKScanBandAssembler &assembler, std::optional<Error> error);
    void stopObservingOverview();
    void scheduleCompletion(std::optional<Error> error);
    void reportCompletion(const std::optional<Error> &error);
    void reportError(int code, const std::optional<Error> &underlying = std::nullopt);
    static int resolutionFor(const ScanFunctionalUnit &unit);

    std::shared_ptr<ScannerSessionDevice> scanner_;
    TVKScanHelperDelegate *delegate_ = nullptr;
    bool opened_ = false;
    bool operationInProgress_ = false;
    bool scanRequested_ = false;
    bool preferOverviewScan_ = false;
    bool observingScannerOverview_ = false;
    TVKScanBandAssembler assembler_;
    TVKScanBandAssembler overviewAssembler_;
    std::unique_ptr<QTimer> completionTimer_;
    // The row a band must reach before the next preview is sent.
    qint64 nextPreviewRow_ = 0;
    // The last preview sent shows the image as it is now.
    bool previewCurrent_ = false;
    // Why the assembler refused a band of the running scan.
    std::optional<Error> refusedBand_;
    std::optional<Error> pendingCompletionError_;
};

} // namespace pravon
