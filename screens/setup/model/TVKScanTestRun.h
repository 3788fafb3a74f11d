// One test scan's course, without widgets, shared by the test page step and the scan test
// screen: the user asks for a scan; the device's scanner is searched for (up to a time-out),
// opened and asked for a preview scan; the scan finishes, fails (no document, another scanner
// error) or the scanner goes away, before or during the scan. No course ends with a spinner that
// never stops or a Scan button that stays off: a lost scanner or a search that timed out while a
// scan was asked for or running ends in the "scanner not reachable" message with Scan enabled.
// The scanner's open has a time limit of its own (a found scanner whose open never returns): at
// the limit the session is handed to the closer, the scanner stays known with a fresh helper, and
// the run ends in the same message with Scan enabled, so that pressing Scan tries again. A scan
// that started is bounded the same way between the scanner's reports (a scanner that takes the
// scan and then sends nothing, or stops in the middle of the page): each preview or status report
// starts its stall limit again, and at the limit the scan is given up as the open is.
//
// The run owns the workers: the device's scanner browser (the maker's scanner preferred; an
// AirScan scanner is taken once the maker's has not come within the AirScan grace), the scan
// helper of the scanner in use and the timers (search time-out, AirScan grace, relisting while
// searching, the open's limit, the scan's stall limit). The screens call start(), scan(), close()
// and dropScanner(), and show what the run answers (notice(), isScanEnabled(), previewImage())
// each time it emits changed().
//
// The course's steps (requestScan() ... closed()) are public: the workers' reports end in them,
// and the table test drives them directly.
//
// Main thread only. Owns the browser, the helper and the timers; the device is shared.
#pragma once

#include "discovery/connection/TVKICDeviceBrowser.h"
#include "discovery/scanning/TVKScanHelper.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;

class TVKScanTestRun : public QObject, public TVKScanHelperDelegate, public TVKICDeviceBrowserDelegate {
    Q_OBJECT
public:
    enum class Phase {
        Idle,      // nothing asked, or the last run ended
        Searching, // a scan was asked for; the scanner is not known yet
        Opening,   // a scan was asked for; the scanner is being opened
        Scanning,  // the preview scan runs
    };
    // What the information pane shows.
    enum class Notice {
        None,
        Connecting,          // "Connecting to the scanner..." with the spinner
        Scanning,            // "Scanning..." with the spinner
        WarmingUp,           // "The scanner is warming up..." with the spinner
        NoDocument,          // no document in the feeder
        ScannerNotReachable, // the scanner cannot be reached (search time-out, lost)
        ScannerError,        // another scanner error (errorDescription says which)
    };
    // What the run does after a request.
    enum class Action {
        None,
        StartScan,     // the scanner is open: start the preview scan
        OpenScanner,   // a scanner is known: open it
        SearchScanner, // none is known: search for it (with its time-out)
    };

    // How long a scanner's open may take by default: a network scanner's session opens in a few
    // seconds, a USB one's in well under a minute.
    static constexpr int kDefaultOpenTimeoutMs = 30000;
    // How long a running scan may go without a report from the scanner (a preview, a status) by
    // default: a scanner sends a preview at least every eighth of the page and tells each second
    // while it warms up, and even a slow one scans a preview's eighth in a few seconds.
    static constexpr int kDefaultStallTimeoutMs = 60000;

    // How the workers wait.
    struct Timing {
        int searchTimeoutMs = 20000; // the search for the scanner gives up after this
        int airScanGraceMs = 5000;   // an AirScan scanner waits this long for the maker's (0: taken at once)
        int openTimeoutMs = kDefaultOpenTimeoutMs; // the scanner's open gives up after this
        int stallTimeoutMs = kDefaultStallTimeoutMs; // a scan without a report gives up after this
        int relistMs = 0;       // while searching, the scanners are listed this often (0: the watch's pace)
        int listIntervalMs = 0; // the watch's own pace (0: its default)
        // An AirScan scanner counts only for a device that reports AirScan.
        bool airScanOnlyWhenCapable = false;
    };

    explicit TVKScanTestRun(QObject *parent = nullptr);
    ~TVKScanTestRun() override;

    // The device whose scanner the run looks for, and how it waits; set before start() or scan().
    void setDevice(std::shared_ptr<ITVKPrinter> device, Timing timing);
    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    const Timing &timing() const { return timing_; }

    // The workers.
    // Starts looking for the device's scanner (the browser runs until close()).
    void start();
    // The user pressed Scan: the scan starts, or the scanner is opened or searched for first.
    void scan();
    // The screen goes away or folds: the scanner is closed, the timers and the browser stop, and
    // the course goes back to idle (its message kept). The scanner found stays known.
    void close();
    // Forgets the scanner found (its helper closed).
    void dropScanner();
    // Takes the scanner (null: drops it) when it differs from the one in use; a scan asked for
    // goes on with it.
    void setScanner(const std::optional<ScannerDevice> &scanner);

    const std::optional<ScannerDevice> &scanner() const { return scanner_; }
    TVKScanHelper *scanHelper() const { return helper_.get(); }
    const std::shared_ptr<TVKICDeviceBrowser> &browser() const { return browser_; }
    bool isSearchTimerRunning() const { return searchTimer_ != nullptr; }
    bool isOpenTimerRunning() const { return openTimer_ != nullptr; }
    bool isStallTimerRunning() const { return stallTimer_.isActive(); }
    // The scanner is busy (opening, scanning, closing).
    bool isScannerBusy() const;
    // The last preview (null before a scan, and once a new scan is asked for).
    const ScanImage &previewImage() const { return previewImage_; }
    // The preview is forgotten (the screen is left).
    void clearPreview();
    // An error the scanner reported beside a scan that still finished (the last scan's).
    const std::optional<Error> &encounteredError() const { return encounteredError_; }

    // The course's steps.
    // The user pressed Scan; what is known of the scanner. Ignored (None) while a scan runs or
    // the scanner is busy.
    Action requestScan(bool scannerKnown, bool scannerOpen, bool scannerBusy);
    // The scanner opened; whether a document can be scanned (a flatbed, or a loaded feeder).
    // StartScan when a scan was asked for.
    Action scannerOpened(bool documentReady);
    // The preview scan was started.
    void scanStarted();
    void statusChanged(bool warmingUp);
    // Whether the feeder's document is there, as the scanner reports while no scan runs.
    void documentStatusChanged(bool documentReady, bool afterCompletedScan);
    void scanFinished();
    // code: the scanner's error code; noDocumentCode: the code that means an empty feeder.
    void scanFailed(int code, int noDocumentCode, const QString &description);
    // The scanner went away (removed, or its session lost it).
    void scannerLost();
    // The search for the scanner gave up.
    void searchTimedOut();
    // The scanner's open did not end within its limit.
    void openTimedOut();
    // The scan went without a report from the scanner for its stall limit.
    void scanStalled();
    // The scanner was closed (disappearing, collapsing): back to idle, the message kept.
    void closed();
    // A scanner was found while no scan runs: a "not reachable" message no longer holds.
    void scannerFound();

    Phase phase() const { return phase_; }
    Notice notice() const { return notice_; }
    const QString &errorDescription() const { return errorDescription_; }
    bool isScanRequested() const { return phase_ == Phase::Searching || phase_ == Phase::Opening; }
    bool isScanning() const { return phase_ == Phase::Scanning; }
    bool isScanCompleted() const { return completed_; }
    // Scan may be pressed: no scan is asked for or running.
    bool isScanEnabled() const { return phase_ == Phase::Idle; }
    // The notice's spinner turns.
    bool isSpinning() const;

    // TVKScanHelperDelegate
    void scanHelperDidOpen(TVKScanHelper &helper) override;
    void scanHelperDidUpdateStatusInfo(TVKScanHelper &helper, const QVariantMap &status) override;
    void scanHelperDidUpdatePreviewImage(TVKScanHelper &helper, const ScanImage &image) override;
    void scanHelperDidFinishPreview(TVKScanHelper &helper) override;
    void scanHelperDidReportError(TVKScanHelper &helper, const Error &error) override;
    void scanHelperDidLoseDevice(TVKScanHelper &helper) override;
    void scanHelperDidEncounterError(TVKScanHelper &helper, const Error &error) override;
    // TVKICDeviceBrowserDelegate
    void deviceBrowserDidResolveProperQZDevice(TVKICDeviceBrowser &browser,
                                               const ScannerDevice &device) override;
    void deviceBrowserDidResolveProperAirScanDevice(TVKICDeviceBrowser &browser,
                                                    const ScannerDevice &device) override;
    void deviceBrowserDidRemoveProperDevice(TVKICDeviceBrowser &browser,
                                            const ScannerDevice &device) override;

signals:
    // The course, the scanner or the preview changed: the screen shows the run again.
    void changed();
    // The scanner in use changed (null: none).
    void scannerChanged(const std::optional<ScannerDevice> &scanner);
    // A preview scan finished (the screen's usage event).
    void scanCompleted();

private:
    void startBrowser();
    void openScanner();
    void startScanning();
    // The search's time-out (or the AirScan grace with a candidate): restarted each time.
    void restartSearchTimer(int ms, std::optional<ScannerDevice> candidate);
    void stopSearchTimer();
    void stopOpenTimer();
    // The open's limit passed: the session goes to the closer, a fresh helper takes its place.
    void giveUpOpening();
    // The scan's stall limit passed: the same, the scan cancelled with the session.
    void giveUpScanning();
    // The helper in use goes to the closer; a fresh one for the same scanner takes its place.
    void replaceHelper();
    // The stall limit starts again (a report came) while a scan runs; stopped otherwise.
    void restartStallTimer();
    void closeHelper();

    Phase phase_ = Phase::Idle;
    Notice notice_ = Notice::None;
    QString errorDescription_;
    bool completed_ = false;

    std::shared_ptr<ITVKPrinter> device_;
    Timing timing_;
    std::shared_ptr<TVKICDeviceBrowser> browser_;
    std::unique_ptr<TVKScanHelper> helper_;
    std::optional<ScannerDevice> scanner_;
    std::optional<ScannerDevice> airScanCandidate_;
    QPointer<QTimer> searchTimer_;
    QPointer<QTimer> openTimer_;
    QTimer stallTimer_;
    ScanImage previewImage_;
    std::optional<Error> encounteredError_;
};

} // namespace pravon
