// The test page step's logic and workers, without widgets: its texts, which tests it offers and
// which tab opens, the header's progress state, the messages of the information pane (by how the
// device is connected), the print test and the scan test. The step's view asks it what to show
// each time it emits changed().
//
// The print test: printTestPage() sends the test page to the device's queue and follows the job
// on a worker (TVKTestPagePrinter); the page counts as done only when the printer completed the
// job. The job's end decides what the pane says: printed (with errors, when the server reports
// them); a stopped queue with the queue's own message, told as soon as the follow sees it; held;
// cancelled; aborted; sent, not yet printed at the bound; sent but not followed (the server
// stopped answering: it may have printed); or not sent, by the failure's kind. The print
// server's keywords (job and printer state reasons) are put into words from a table; a keyword
// the table lacks is shown beside words, never alone, and transitional keywords
// ("processing-to-stop-point") are never the explanation.
//
// The scan test runs in the model's TVKScanTestRun (browser, helper, time-outs, the scanner's
// open limit, the scan's stall limit). Each finished test sends its usage event.
//
// Settings are read, the print job is started and the usage events go through the screen's
// context (setContext; a test may give the functions alone: setSettingsReader,
// setBackgroundRunner; without a runner nothing is printed).
//
// One page at a time: Print is off while a page is sent or followed, and a page still on its way
// when the screen goes is not forgotten. Leaving stops the follow, which then ends within a
// fraction of a second (a page the print server has not yet taken is sent first, within the
// send's bound, and Print stays off meanwhile); once the step is given that queue again, the
// page's follow is taken up again, so that Print never sends a second page while the first is
// on its way. Destroying the model cancels the follow at once.
//
// Main thread only; the print job runs on a worker whose answers come back here. Owns the scan
// run and its workers and the follow's cancellation; the device and the usage tracker are
// shared.
#pragma once

#include "printqueues/queue/TVKPaper.h"
#include "printqueues/testpage/TVKTestPagePrinter.h"
#include "screens/setup/model/TVKScanTestRun.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class ITVKUsageTracker;
class TVKModelContext;

class TVKDeviceTestPageStepModel : public QObject {
    Q_OBJECT
public:
    struct MoreInfo {
        QString title;
        QString description;
        bool operator==(const MoreInfo &) const = default;
    };
    enum Tab { PrintTab = 0, ScanTab = 1 };
    enum class PrintState {
        Idle,
        Printing,          // sent, the job followed
        Printed,           // completed at the printer
        PrintedWithErrors, // completed, with errors the server reports
        QueueStopped,      // the queue is stopped; the job waits in it
        Held,              // held in the queue
        Cancelled,         // cancelled
        NotYetPrinted,     // accepted, still waiting at the bound
        NotFollowed,       // sent, then the server stopped answering
        Failed,            // not sent, or aborted
    };
    // What the information pane shows for one test (the print's, or the scan's).
    struct PrintPane {
        enum Kind { None, Progress, Status, Warning };
        Kind kind = None;
        QString text;
        MoreInfo info; // for Warning: the title (the text) and the description
        bool operator==(const PrintPane &) const = default;
    };

    // How the scan test waits for its scanner.
    static constexpr int kScannerSearchTimeoutMs = 20000;
    static constexpr int kAirScanGraceMs = 5000;
    static constexpr int kScannerOpenTimeoutMs = TVKScanTestRun::kDefaultOpenTimeoutMs;
    static constexpr int kScanStallTimeoutMs = TVKScanTestRun::kDefaultStallTimeoutMs;
    // A shorter AirScan grace (milliseconds, 0 or more) may be set; the built-in one is never lengthened.
    static inline const QString AirScanGraceKey = QStringLiteral("ScanTestAirScanGraceMs");

    explicit TVKDeviceTestPageStepModel(QObject *parent = nullptr);
    ~TVKDeviceTestPageStepModel() override;

    // For the connect screen: the user's settings, the background pool and the usage tracker of
    // the screen's context (which outlives the model), and the device.
    void setContext(const TVKModelContext &models, std::shared_ptr<ITVKPrinter> device);
    // Where the user's settings are read (a null QVariant: not set) and how work is sent to the
    // background pool; give them before setDevice() and printTestPage().
    void setSettingsReader(std::function<QVariant(const QString &key)> setting);
    void setBackgroundRunner(std::function<void(std::function<void()> work)> runInBackground);

    // The device, and where the finished tests' usage events go (may be null). Reads the AirScan
    // grace setting.
    void setDevice(std::shared_ptr<ITVKPrinter> device, ITVKUsageTracker *usageTracker);
    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }

    static QString stepTitle();
    static QString printButtonTitle();
    static QString scanButtonTitle();
    static QString printSegmentLabel();
    static QString scanSegmentLabel();
    static QString jobTitle();
    // The print explanation: before a paper is known, or for the paper's localized name; the
    // button title marked bold ("<b>...</b>").
    static QString printExplanation(const QString &paperName = {});
    static QString scanExplanation();
    static QString connectingMessage();
    static QString scanningMessage();
    static QString warmingUpMessage();
    static MoreInfo scannerNotReachable(quint64 locationType, bool airPrintCapable);
    static MoreInfo noDocument();
    static MoreInfo scannerError(const QString &description);
    static QString printingMessage();
    static QString printedMessage();
    // The words for the print server's state reasons (job-state-reasons, printer-state-reasons;
    // a printer reason's "-error", "-warning" or "-report" suffix is dropped): one sentence for each
    // keyword the table knows, keywords it leaves unsaid skipped, and those it does not know
    // named after "Other reasons the print server gives:". Empty when nothing is to be said.
    static QString reasonsInWords(const QStringList &keywords);
    // The pane for a job's end (the report of TVKTestPagePrinter).
    static PrintPane paneForReport(const TVKTestPageJobReport &report);
    static PrintState stateForReport(const TVKTestPageJobReport &report);

    // The queue of the device on the local print server (empty: none; printing needs it). A
    // page sent to that queue whose follow stopped as the screen went is followed again.
    const QString &printer() const { return printer_; }
    void setPrinter(const QString &queueName);
    // How long a test page's job is followed (TVKTestPagePrinter::kJobFollowLimit; tests shorten it).
    void setJobFollowLimit(Seconds limit) { jobFollowLimit_ = limit; }

    // The print test: the page on the queue at that paper (null: the print server's default),
    // with the label; nothing without a queue, without a background runner, or while a page is
    // sent or followed. The answer comes as printFinished().
    void printTestPage(std::shared_ptr<TVKPaper> paper, const QString &label);
    void notePrintStarted();
    // The user left: the follow of a page still printing stops, and its answer is dropped; the
    // page is remembered until setPrinter() gives its queue again. A page the print server has
    // not taken yet stays "printing" until it has, and its follow stops then (unless the step has
    // its queue again by then).
    void stopPrintFollow();
    // The test page printer's report.
    void notePrintFinished(const TVKTestPageJobReport &report);
    PrintState printState() const { return printState_; }
    const TVKTestPageJobReport &lastReport() const { return lastReport_; }
    PrintPane printPane() const;
    bool isPrintButtonEnabled() const { return printState_ != PrintState::Printing; }

    bool supportPrintTestPage() const { return supportPrint_; }
    void setSupportPrintTestPage(bool support) { supportPrint_ = support; }
    bool supportScanTestPage() const { return supportScan_; }
    void setSupportScanTestPage(bool support) { supportScan_ = support; }
    bool isPagePrinted() const { return pagePrinted_; }
    void setPagePrinted(bool printed) { pagePrinted_ = printed; }
    bool isPageScanned() const { return pageScanned_; }
    void setPageScanned(bool scanned) { pageScanned_ = scanned; }
    // Both tests forgotten (the queue is gone, or Back).
    void resetProgressState();

    // The segmented control shows only when both tests are offered.
    bool segmentsVisible() const { return supportPrint_ && supportScan_; }
    // The tab an expansion opens: print when offered, else scan.
    Tab initialTab() const { return supportPrint_ ? PrintTab : ScanTab; }
    // 0 while an offered test is not done, else 2 (completed).
    unsigned headerProgressState() const;
    // The spinner beside the pane turns: only while something runs (a page followed, a scanner
    // searched for, opened or scanning), never beside a finished test's words.
    bool isPaneSpinning(Tab tab) const;
    // What the information pane shows on a tab: the Print tab the print test's state, the Scan
    // tab the scan test's; never the other test's words.
    PrintPane paneFor(Tab tab) const;

    // The test scan's course.
    TVKScanTestRun &scanRun() { return scanRun_; }
    const TVKScanTestRun &scanRun() const { return scanRun_; }
    void scanTestPage() { scanRun_.scan(); }
    // The step folds or goes away: the scanner is closed and dropped.
    void stopScanning();
    bool isScanning() const { return scanRun_.isScanning(); }
    bool isScanRequested() const { return scanRun_.isScanRequested(); }
    bool isScanCompleted() const { return scanRun_.isScanCompleted(); }

signals:
    // The print test's state, the scan run or the header's progress changed: the view shows it.
    void changed();
    // A print ended (printed: the printer completed the job).
    void printFinished(bool printed);

private:
    // A page the print server took: its queue and job.
    struct SentPage {
        QString queue;
        int jobID = 0;
    };
    void scanCompleted();
    void sendUsageEvent(const QString &action, std::int64_t value);
    // The print server took the page of the running worker (its cancellation token).
    void notePageSent(const std::shared_ptr<const TVKCancellationToken> &cancel, const SentPage &page);
    // Follows a page sent earlier, on a worker, as printTestPage() follows a new one.
    void followPage(const SentPage &page);

    std::shared_ptr<ITVKPrinter> device_;
    ITVKUsageTracker *usageTracker_ = nullptr;
    bool supportPrint_ = false;
    bool supportScan_ = false;
    bool pagePrinted_ = false;
    bool pageScanned_ = false;
    TVKScanTestRun scanRun_;
    QString printer_;
    Seconds jobFollowLimit_ = TVKTestPagePrinter::kJobFollowLimit;
    PrintState printState_ = PrintState::Idle;
    TVKTestPageJobReport lastReport_;
    std::shared_ptr<TVKCancellationToken> printCancel_;
    // The page the running worker follows, once the print server took it.
    std::optional<SentPage> followedPage_;
    // A page whose follow stopped before its end (the screen went): followed again on return.
    std::optional<SentPage> unfollowedPage_;
    // The screen went while the page was being sent: its follow stops once it is sent.
    bool stopOnceSent_ = false;
    std::function<QVariant(const QString &)> setting_;
    std::function<void(std::function<void()>)> runInBackground_;
};

} // namespace pravon
