// The scan test screen, for a device that is reached as a scanner rather than a printer: the
// user scans one test page and sees it in the preview, and a line at the bottom tells whether
// the device's scanner has a scanner-only queue in the system's printer and scanner list,
// offering to add one (with administrator credentials when the print server asks for them).
// Continue leads to the screen the device's web-setup manager names for the end of its local
// stage or, without one, to the next screen handed in; the manager (when the screen has one)
// hears that the software step is over and whether the local stage is. Its logic and texts are
// TVKScanTestPageModel; its view comes from ScanTestPageView.ui.
//
// The scanner (found, opened within a time limit, and scanning) and the scanner-queue manager
// (made from the context at creation; none without its maker, and errors then show in the error
// fields instead of the line) are the model's workers; the screen shows what the model says and
// shows the credentials sheet when the model asks for it.
//
// Threads: main thread only. Owns its view, the model and the credentials sheet while shown.
#pragma once

#include "discovery/scanning/TVKScanHelper.h"
#include "navigation/TVKNavigationChildController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/TVKUserCredentialsSheetControllerDelegate.h"
#include "screens/setup/model/TVKScanTestPageModel.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace pravon {

class TVKNimboSetupManager;
class TVKProgressIndicator;
class TVKTextViewWithInfoButton;
class TVKUserCredentialsSheetController;

class TVKScanTestPageController : public TVKNavigationChildController,
                                  public TVKUserCredentialsSheetControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kDiscoveryTimeoutMs = TVKScanTestPageModel::kDiscoveryTimeoutMs;

    // Without a web-setup manager.
    TVKScanTestPageController(const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> device,
                              TVKNavigationChildControllerPtr nextController);
    // initWithDevice:setupManager:nextController: (the web-setup manager may be null). The
    // scanner-queue manager comes from the context (none without its maker).
    TVKScanTestPageController(const TVKScreenContext &context, std::shared_ptr<ITVKPrinter> device,
                              std::shared_ptr<TVKNimboSetupManager> setupManager,
                              TVKNavigationChildControllerPtr nextController);
    ~TVKScanTestPageController() override;

    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    const std::shared_ptr<TVKNimboSetupManager> &NimboSetupManager() const { return setupManager_; }
    const TVKNavigationChildControllerPtr &nextController() const { return nextController_; }
    TVKScanHelper *scanHelper() const { return model_.scanRun().scanHelper(); }
    const TVKScanTestPageModel &model() const { return model_; }
    TVKScanTestPageModel &model() { return model_; }
    QPushButton *scanTestPageButton() const { return scanTestPageButton_; }
    QToolButton *advancedSettingsButton() const { return advancedSettingsButton_; }
    QLabel *scanImageView() const { return scanImageView_; }
    TVKTextViewWithInfoButton *connectionStatusTextView() const { return connectionStatusTextView_; }
    TVKUserCredentialsSheetController *userCredentialsController() const { return credentials_.get(); }

    // Actions.
    void scanTestPage();
    void advancedSettingsButtonPressed();
    void moreInfoButtonPressed();

    // Takes the scanner (null: drops it) when it differs from the one in use.
    void setScanner(const std::optional<ScannerDevice> &scanner);

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void displayNextController() override;
    bool handleBackButtonPressed(QObject *sender) override;

    void userCredentialsSheetControllerDidEnterCredentials(TVKUserCredentialsSheetController *sheet) override;
    void userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *sheet) override;

protected:
    QWidget *loadView() override;

private:
    // Shows the scan run's notice, preview and Scan button, and the queue line.
    void showScanRun();
    void showCredentialsSheet();
    void hideInfoPane();
    void showProgress(const QString &text);
    void showNotLoaded();
    void showCommunicationError();
    void showWarningInErrorFields(const TVKScanTestPageModel::MoreInfo &info);
    void showConnectionLine(const QString &message, const std::optional<TVKScanTestPageModel::MoreInfo> &info,
                            bool warning);
    void updateControlsForManagerState();
    void dismissCredentialsSheet();
    void setPreview(const QImage &image);

    const TVKScreenContext &context_;
    std::shared_ptr<ITVKPrinter> device_;
    std::shared_ptr<TVKNimboSetupManager> setupManager_;
    TVKNavigationChildControllerPtr nextController_;
    TVKScanTestPageModel model_;
    std::optional<TVKScanTestPageModel::MoreInfo> moreInfo_;
    std::unique_ptr<TVKUserCredentialsSheetController> credentials_;
    QPointer<QWidget> moreInfoPopover_;

    QLabel *screenTitleTextField_ = nullptr;
    QLabel *screenDescriptionTextField_ = nullptr;
    QLabel *explanationTextField_ = nullptr;
    QLabel *scanStatusTextField_ = nullptr;
    QLabel *scanningErrorTextField_ = nullptr;
    QLabel *scanningErrorAdditionalInfoTextField_ = nullptr;
    QLabel *scanImageView_ = nullptr;
    QLabel *warningImageView_ = nullptr;
    QPushButton *scanTestPageButton_ = nullptr;
    QToolButton *advancedSettingsButton_ = nullptr;
    QToolButton *infoButton_ = nullptr;
    TVKProgressIndicator *progressIndicator_ = nullptr;
    TVKProgressIndicator *connectionProgress_ = nullptr;
    TVKTextViewWithInfoButton *connectionStatusTextView_ = nullptr;
};

} // namespace pravon
