// The test page step's logic, without widgets: its texts, which tests it offers and which tab
// opens, the header's progress state, the print explanation for the paper chosen, the messages
// of the information pane (by how the device is connected) and the scan's flags. The step's view
// asks it what to show. Main thread only; owns nothing.
//
// The print test counts as done only when the printer completed the job: the outcome of the test
// page printer (TVKTestPagePrinter, which follows the job) decides what the pane says (printed;
// sent, not yet printed; not printed, with the server's reason) and whether the header may turn
// to completed.
#pragma once

#include "printqueues/testpage/TVKTestPagePrinter.h"
#include "screens/setup/model/TVKScanTestRun.h"

#include <QString>
#include <QtGlobal>

namespace pravon {

class TVKDeviceTestPageStepModel {
public:
    struct MoreInfo {
        QString title;
        QString description;
        bool operator==(const MoreInfo &) const = default;
    };
    enum Tab { PrintTab = 0, ScanTab = 1 };
    enum class PrintState {
        Idle,
        Printing,      // sent, the job followed
        Printed,       // completed at the printer
        NotYetPrinted, // accepted, still waiting at the bound
        Failed,        // not sent, or stopped, aborted, cancelled or held
    };
    // What the information pane shows for the print test.
    struct PrintPane {
        enum Kind { None, Progress, Status, Warning };
        Kind kind = None;
        QString text;
        MoreInfo info; // for Warning: the title (the text) and the description
        bool operator==(const PrintPane &) const = default;
    };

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

    // The print test.
    void notePrintStarted();
    // The test page printer's answer: the job's report, or why the page could not be sent.
    void notePrintFinished(const Result<TVKTestPageJobReport> &result);
    PrintState printState() const { return printState_; }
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
    void resetProgressState() {
        pagePrinted_ = pageScanned_ = false;
        if (printState_ != PrintState::Printing)
            printState_ = PrintState::Idle;
    }

    // The segmented control shows only when both tests are offered.
    bool segmentsVisible() const { return supportPrint_ && supportScan_; }
    // The tab an expansion opens: print when offered, else scan.
    Tab initialTab() const { return supportPrint_ ? PrintTab : ScanTab; }
    // 0 while an offered test is not done, else 2 (completed).
    unsigned headerProgressState() const;

    // The test scan's course.
    TVKScanTestRun &scanRun() { return scanRun_; }
    const TVKScanTestRun &scanRun() const { return scanRun_; }
    bool isScanning() const { return scanRun_.isScanning(); }
    bool isScanRequested() const { return scanRun_.isScanRequested(); }
    bool isScanCompleted() const { return scanRun_.isScanCompleted(); }

private:
    bool supportPrint_ = false;
    bool supportScan_ = false;
    bool pagePrinted_ = false;
    bool pageScanned_ = false;
    TVKScanTestRun scanRun_;
    PrintState printState_ = PrintState::Idle;
    QString printReason_;
};

} // namespace pravon
