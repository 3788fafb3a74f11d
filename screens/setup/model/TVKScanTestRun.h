// One test scan's course, without widgets, shared by the test page step and the scan test
// screen: the user asks for a scan; the device's scanner is searched for (up to a time-out),
// opened and asked for a preview scan; the scan finishes, fails (no document, another scanner
// error) or the scanner goes away, before or during the scan. Each event moves the run on and
// says what the screen does next; the run always answers what the screen shows (a progress text
// with its spinner, a message, or nothing) and whether Scan may be pressed. No course ends with a
// spinner that never stops or a Scan button that stays off: a lost scanner or a search that timed
// out while a scan was asked for or running ends in the "scanner not reachable" message with Scan
// enabled.
//
// The screens own the workers (device browser, scan helper, timers) and report to the run.
// Main thread only; a plain value, owns nothing.
#pragma once

#include <QString>

namespace pravon {

class TVKScanTestRun {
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
    // What the screen does after a request.
    enum class Action {
        None,
        StartScan,     // the scanner is open: start the preview scan
        OpenScanner,   // a scanner is known: open it
        SearchScanner, // none is known: search for it (with its time-out)
    };

    // The user pressed Scan; what the screen knows of its scanner. Ignored (None) while a scan
    // runs or the scanner is busy.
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
    // The screen closed the scanner (disappearing, collapsing): back to idle, the message kept.
    void closed();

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

private:
    Phase phase_ = Phase::Idle;
    Notice notice_ = Notice::None;
    QString errorDescription_;
    bool completed_ = false;
};

} // namespace pravon
