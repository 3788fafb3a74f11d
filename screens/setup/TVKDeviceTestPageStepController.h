// Step 2 of the connect screen: the test page. A print tab prints the test page (the test-page
// view at the paper the paper chooser picks for the locale) on the device's queue; a scan tab,
// for a device that scans, finds the device's scanner and scans a page into the preview. The
// header turns completed once every offered test was done. Its logic, texts and workers are
// TVKDeviceTestPageStepModel (the print job and its follow, the scan run); the view only shows
// what the model says each time it changes. Its view comes from DeviceTestPageStepController.ui.
// When the step opens, the keyboard focus starts on its first test's button.
//
// Threads: main thread only. Owns its view (until placed in the container) and the model.
#pragma once

#include "discovery/scanning/TVKScanHelper.h"
#include "printqueues/queue/TVKPaper.h"
#include "screens/setup/TVKConfigurationStepController.h"
#include "screens/setup/model/TVKDeviceTestPageStepModel.h"

#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointer>

class QAbstractButton;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace pravon {

class ITVKPrinter;
class ITVKUsageTracker;
class TVKModelContext;
class TVKTextViewWithInfoButton;

class TVKDeviceTestPageStepController : public TVKConfigurationStepController {
    Q_OBJECT
public:
    static constexpr double FallbackContentHeight = 285.0;
    static inline const QString AirScanGraceKey = TVKDeviceTestPageStepModel::AirScanGraceKey;

    // The model reads the user's settings, sends the print job to the background pool and the
    // usage events to the tracker through the screen's context, which outlives the step.
    TVKDeviceTestPageStepController(const TVKModelContext &models, std::shared_ptr<ITVKPrinter> device,
                                    QString testPageTitle);
    ~TVKDeviceTestPageStepController() override;

    const std::shared_ptr<ITVKPrinter> &device() const { return model_.device(); }
    const QString &testPageTitle() const { return testPageTitle_; }
    TVKDeviceTestPageStepModel &model() { return model_; }
    void setSupportPrintTestPage(bool support) { model_.setSupportPrintTestPage(support); }
    void setSupportScanTestPage(bool support) { model_.setSupportScanTestPage(support); }
    // The queue of the device on the local print server (empty: none; printing needs it). A page
    // on its way to that queue whose follow stopped as the screen went is followed again.
    const QString &printer() const { return model_.printer(); }
    void setPrinter(const QString &queueName) { model_.setPrinter(queueName); }
    void setAvailablePapers(const QList<std::shared_ptr<TVKPaper>> &papers);
    const std::shared_ptr<TVKPaper> &preferredPaper() const { return preferredPaper_; }
    const QImage &printImage() const { return printImage_; }
    const QImage &scanImage() const { return scanImage_; }
    void setScanImage(const QImage &image);
    // How long a test page's job is followed (tests shorten it).
    void setJobFollowLimit(Seconds limit) { model_.setJobFollowLimit(limit); }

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

    QPushButton *printTestPageButton() const { return printTestPageButton_; }
    QPushButton *scanTestPageButton() const { return scanTestPageButton_; }
    QTabBar *selectTabControl() const { return selectTabControl_; }
    QLabel *previewImageView() const { return previewImageView_; }
    TVKTextViewWithInfoButton *progressTextView() const { return progressTextView_; }
    TVKProgressIndicator *scanProgressIndicator() const { return scanProgressIndicator_; }

    double entireContentHeight() const override;
    QPixmap selectedStepNumberImage() const override;
    QPixmap unselectedStepNumberImage() const override;
    void stepContentWillExpand(bool animated) override;
    void stepContentDidExpand(bool animated) override;
    void stepContentWillCollapse(bool animated) override;
    void stepContentDidCollapse(bool animated) override;

signals:
    // A print ended (printed: the printer completed the job).
    void printFinished(bool printed);

protected:
    void awakeFromNib() override;

private:
    void updateTestPageSizeAndPreview();
    void showPreview();
    // Shows what the model says: the pane of the tab shown, the scan's preview, both buttons, the
    // header's progress.
    void showModel();
    void displayProgressMessage(const QString &text);
    void displayInfoMessage(const TVKDeviceTestPageStepModel::MoreInfo &info);
    TVKDeviceTestPageStepModel::Tab shownTab() const;
    void hideInfoPane();
    // The spinner beside the pane turns only while the model says something runs.
    void updateSpinner();

    QString testPageTitle_;
    TVKDeviceTestPageStepModel model_;
    QList<std::shared_ptr<TVKPaper>> availablePapers_;
    std::shared_ptr<TVKPaper> preferredPaper_;
    QImage printImage_;
    QImage scanImage_;
    // The cache key of the run's preview that scanImage_ shows.
    qint64 scanImageKey_ = 0;
    std::optional<TVKDeviceTestPageStepModel::MoreInfo> moreInfo_;
    QPointer<QWidget> moreInfoPopover_;
    double stepHeight_ = 0;
    // The header state the model gave last.
    unsigned modelHeaderState_ = 0;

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
};

} // namespace pravon
