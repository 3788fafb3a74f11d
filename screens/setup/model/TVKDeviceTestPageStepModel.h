// The test page step's logic, without widgets: its texts, which tests it offers and which tab
// opens, the header's progress state, the print explanation for the paper chosen, the messages
// of the information pane (by how the device is connected) and the scan's flags. The step's view
// asks it what to show. Main thread only; owns nothing.
#pragma once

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

    bool supportPrintTestPage() const { return supportPrint_; }
    void setSupportPrintTestPage(bool support) { supportPrint_ = support; }
    bool supportScanTestPage() const { return supportScan_; }
    void setSupportScanTestPage(bool support) { supportScan_ = support; }
    bool isPagePrinted() const { return pagePrinted_; }
    void setPagePrinted(bool printed) { pagePrinted_ = printed; }
    bool isPageScanned() const { return pageScanned_; }
    void setPageScanned(bool scanned) { pageScanned_ = scanned; }
    // Both tests forgotten (the queue is gone, or Back).
    void resetProgressState() { pagePrinted_ = pageScanned_ = false; }

    // The segmented control shows only when both tests are offered.
    bool segmentsVisible() const { return supportPrint_ && supportScan_; }
    // The tab an expansion opens: print when offered, else scan.
    Tab initialTab() const { return supportPrint_ ? PrintTab : ScanTab; }
    // 0 while an offered test is not done, else 2 (completed).
    unsigned headerProgressState() const;

    bool isScanning() const { return scanning_; }
    void setScanning(bool scanning) { scanning_ = scanning; }
    bool isScanRequested() const { return scanRequested_; }
    void setScanRequested(bool requested) { scanRequested_ = requested; }
    bool isScanCompleted() const { return scanCompleted_; }
    void setScanCompleted(bool completed) { scanCompleted_ = completed; }

private:
    bool supportPrint_ = false;
    bool supportScan_ = false;
    bool pagePrinted_ = false;
    bool pageScanned_ = false;
    bool scanning_ = false;
    bool scanRequested_ = false;
    bool scanCompleted_ = false;
};

} // namespace pravon
