// Step 2 of the connect screen: the test page. A print tab prints the test page (the test-page
// view at the paper the paper chooser picks for the locale) on the device's queue; a scan tab,
// for a device that scans, finds the device's scanner (the maker's scanner preferred: an AirScan
// scanner is taken when the maker's has not come within 5 seconds of it; none within 20 seconds
// is reported) and scans a page into the preview. The header turns completed once every offered
// test was done. Its logic and texts are TVKDeviceTestPageStepModel; its view comes from
// DeviceTestPageStepController.ui.
//
// The scan runs in the model's TVKScanTestRun (browser, helper, time-outs); the step shows its
// state.
//
// Threads: main thread only; the print job is handed to the print server on a worker and its
// end reported back here. Owns its view (until placed in the container) and the model (with the
// scan run's workers).
#pragma once

#include "printqueues/testpage/TVKTestPagePrinter.h"

#include "discovery/connection/TVKICDeviceBrowser.h"
#include "discovery/scanning/TVKScanHelper.h"
#include "printqueues/queue/TVKPaper.h"
#include "screens/setup/TVKConfigurationStepController.h"
#include "screens/setup/model/TVKDeviceTestPageStepModel.h"

#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;

namespace pravon {

class ITVKPrinter;
class ITVKUsageTracker;
class TVKTextViewWithInfoButton;

class TVKDeviceTestPageStepController : public TVKConfigurationStepController {
    Q_OBJECT
public:
    static constexpr double FallbackContentHeight = 285.0;
    static constexpr int kScannerSearchTimeoutMs = 20000;
    static constexpr int kAirScanGraceMs = 5000;
    // A shorter AirScan grace (milliseconds, 0 or more) may be set; the built-in one is never lengthened.
    static inline const QString AirScanGraceKey = QStringLiteral("ScanTestAirScanGraceMs");

    TVKDeviceTestPageStepController(std::shared_ptr<ITVKPrinter> device, QString testPageTitle,
                                    ITVKUsageTracker *usageTracker = nullptr);
    ~TVKDeviceTestPageStepController() override;

    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    const QString &testPageTitle() const { return testPageTitle_; }
    TVKDeviceTestPageStepModel &model() { return model_; }
    void setSupportPrintTestPage(bool support) { model_.setSupportPrintTestPage(support); }
    void setSupportScanTestPage(bool support) { model_.setSupportScanTestPage(support); }
    // The queue of the device on the local print server (empty: none; printing needs it).
    const QString &printer() const { return printer_; }
    void setPrinter(const QString &queueName) { printer_ = queueName; }
    void setAvailablePapers(const QList<std::shared_ptr<TVKPaper>> &papers);
    const std::shared_ptr<TVKPaper> &preferredPaper() const { return preferredPaper_; }
    const QImage &printImage() const { return printImage_; }
    const QImage &scanImage() const { return scanImage_; }
    void setScanImage(const QImage &image);

    void resetProgressState();
    void prepareForDisappearance();
    void stopAllActivities();

    // Actions.
    void printTestPage();
    void scanTestPage();
    void selectControlTab(int index);
    void moreInfoButtonPressed();
    // Takes the scanner (null: drops it) when it differs from the helper's.
    void setScanner(const std::optional<ScannerDevice> &scanner);
    TVKScanHelper *scanHelper() const { return model_.scanRun().scanHelper(); }
    const std::shared_ptr<TVKICDeviceBrowser> &ICDeviceBrowser() const { return model_.scanRun().browser(); }

    QPushButton *printTestPageButton() const { return printTestPageButton_; }
    QPushButton *scanTestPageButton() const { return scanTestPageButton_; }
    QTabBar *selectTabControl() const { return selectTabControl_; }
    QLabel *previewImageView() const { return previewImageView_; }
    TVKTextViewWithInfoButton *progressTextView() const { return progressTextView_; }

    double entireContentHeight() const override;
    QPixmap selectedStepNumberImage() const override;
    QPixmap unselectedStepNumberImage() const override;
    void stepContentWillExpand(bool animated) override;
    void stepContentWillCollapse(bool animated) override;
    void stepContentDidCollapse(bool animated) override;

signals:
    // A print ended (printed: the printer completed the job; see TVKTestPagePrinter::followJob).
    void printFinished(bool printed);

protected:
    void awakeFromNib() override;

public:
    // How long a test page's job is followed (TVKTestPagePrinter::kJobFollowLimit; tests shorten it).
    void setJobFollowLimit(Seconds limit) { jobFollowLimit_ = limit; }

private:
    void showPrintPane();
    void updateHeaderProgress();
    void updateTestPageSizeAndPreview();
    void showPreview();
    // Shows the scan run's notice, preview and Scan button; with no notice, the progress of a
    // print still followed.
    void showScanRun();
    // A preview scan finished: the page counts as scanned, the header follows.
    void scanCompleted();
    void displayProgressMessage(const QString &text);
    void displayInfoMessage(const TVKDeviceTestPageStepModel::MoreInfo &info);
    void hideInfoPane();
    void sendUsageEvent(const QString &action, std::int64_t value);

    std::shared_ptr<ITVKPrinter> device_;
    QString testPageTitle_;
    ITVKUsageTracker *usageTracker_ = nullptr;
    TVKDeviceTestPageStepModel model_;
    QString printer_;
    QList<std::shared_ptr<TVKPaper>> availablePapers_;
    std::shared_ptr<TVKPaper> preferredPaper_;
    QImage printImage_;
    QImage scanImage_;
    std::optional<TVKDeviceTestPageStepModel::MoreInfo> moreInfo_;
    QPointer<QWidget> moreInfoPopover_;
    double stepHeight_ = 0;

    QTabBar *selectTabControl_ = nullptr;
    QStackedWidget *controlsTabView_ = nullptr;
    QLabel *previewImageView_ = nullptr;
    QLabel *printTestPageExplanationLabel_ = nullptr;
    QLabel *scanTestPageExplanationLabel_ = nullptr;
    QLabel *warningIconView_ = nullptr;
    QPushButton *printTestPageButton_ = nullptr;
    QPushButton *scanTestPageButton_ = nullptr;
    QAbstractButton *infoButton_ = nullptr;
    TVKProgressIndicator *scanProgressIndicator_ = nullptr;
    TVKTextViewWithInfoButton *progressTextView_ = nullptr;
    Seconds jobFollowLimit_ = TVKTestPagePrinter::kJobFollowLimit;
};

} // namespace pravon
