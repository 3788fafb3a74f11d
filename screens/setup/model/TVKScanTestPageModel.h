// The scan test screen's logic and workers, without widgets: its texts, the advice when the
// scanner cannot be reached (by how the device is connected), the line about the scanner's
// scanner-only queue for each state of the scanner-queue manager, the unit a test scan uses, the
// scan's flags and the credentials typed last. The model owns the workers: the scan run (the
// scanner's search, open with its limit, and scan with its stall limit) and the scanner-queue
// manager, whose delegate it is; it hands the manager the scanner the run found, asks the view
// for credentials when the print server wants them (credentialsWanted) and passes the answer on.
// The view calls the screen's moments (appearing(), appeared(), disappearing(), disappeared())
// and the user's actions, and shows what the model answers each time it emits changed().
//
// Main thread only. Owns the scan run and the manager; the device and the usage tracker are
// shared.
#pragma once

#include "screens/setup/model/TVKScanTestRun.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace pravon {

class TVKModelContext;

class ITVKUsageTracker;
class TVKAdvancedSettingsManager;
class TVKAdvancedSettingsManagerDelegateAdapter;

class TVKScanTestPageModel : public QObject {
    Q_OBJECT
public:
    // A title and a description shown behind an info button.
    struct MoreInfo {
        QString title;
        QString description;
        bool operator==(const MoreInfo &) const = default;
    };
    // The scanner-queue manager's states (as the manager numbers them).
    enum ManagerState : qint64 {
        Idle = 0,
        WaitingForScannerInfo = 1,
        ScannerInfoUnavailable = 2,
        QueueExists = 3,
        NoQueue = 4,
        CreatingQueue = 5,
    };
    // What the connection line and the controls beside it show for a manager state.
    struct ConnectionLine {
        QString message;                  // empty: nothing
        std::optional<MoreInfo> moreInfo; // the info button shows only with it
        QString iconImage;                // empty: the icon button is hidden
        bool iconClickable = false;       // clickable and focusable
        bool spinnerShown = false;
        bool scanEnabled = true; // unless the scanner is busy
        bool errorFieldsHidden = false;
        bool operator==(const ConnectionLine &) const = default;
    };

    static QString screenTitle();
    static QString screenDescription();
    static QString scanButtonTitle();
    // The explanation with the button title marked bold ("<b>...</b>").
    static QString explanation();
    static QString connectingMessage();
    static QString scanningMessage();
    static QString warmingUpMessage();
    static QString notLoadedMessage();
    static QString notLoadedAdvice();
    static QString scannerErrorMessage();
    static QString communicationErrorMessage();
    // The advice for a device that cannot be reached: by USB (location type 1) as AirPrint
    // device or not, or over the network.
    static MoreInfo communicationAdvice(quint64 locationType, bool airPrintCapable);

    // The line and controls for a manager state (nullopt: the screen has no manager).
    static ConnectionLine connectionLine(std::optional<qint64> managerState, bool scannerBusy,
                                         quint64 locationType, bool airPrintCapable);
    // The unit a test scan uses: the flatbed (0) when offered, else the feeder (3), else the
    // first type offered; nullopt when none is.
    static std::optional<unsigned> unitForTestScan(const std::vector<unsigned> &availableTypes);

    // How long the screen waits for a scanner after Scan was pressed.
    static constexpr int kDiscoveryTimeoutMs = 10000;

    explicit TVKScanTestPageModel(QObject *parent = nullptr);
    ~TVKScanTestPageModel() override;

    // The device, its scanner-queue manager (null: the screen has none) and where the finished
    // scan's usage event goes (may be null).
    void setDevice(std::shared_ptr<ITVKPrinter> device, std::shared_ptr<TVKAdvancedSettingsManager> manager,
                   ITVKUsageTracker *usageTracker);
    // The same, with the scanner-queue manager and the usage tracker the context makes and holds.
    void setDevice(std::shared_ptr<ITVKPrinter> device, const TVKModelContext &context);
    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    const std::shared_ptr<TVKAdvancedSettingsManager> &manager() const { return manager_; }
    bool hasManager() const { return manager_ != nullptr; }
    // The manager's state (nullopt: no manager).
    std::optional<qint64> managerState() const;

    // The screen's moments: the queue tracking starts as it appears, the scanner search once it
    // has; leaving stops the tracking, then the scanner is closed and forgotten.
    void appearing();
    void appeared();
    void disappearing();
    void disappeared();

    // The user's actions.
    // Scan: ignored while a scan runs or the scanner is busy.
    void scanTestPage();
    // The add-scanner button: the queue is made (only while the manager says there is none).
    void addScanner();
    // The credentials sheet's answers.
    void enterCredentials(const QString &userName, const QString &password);
    void cancelCredentials();
    bool isCredentialsWanted() const { return credentialsWanted_; }

    // What the connection line and the controls beside it show now.
    ConnectionLine connectionLineNow() const;
    // The advice for this device when its scanner cannot be reached.
    MoreInfo communicationAdviceNow() const;
    // Scan can be pressed: the run is idle and the manager's state allows it.
    bool isScanEnabled() const;

    // The test scan's course (shared with the test page step).
    TVKScanTestRun &scanRun() { return scanRun_; }
    const TVKScanTestRun &scanRun() const { return scanRun_; }
    bool isScanning() const { return scanRun_.isScanning(); }
    bool isScanRequested() const { return scanRun_.isScanRequested(); }
    bool isPageScanned() const { return pageScanned_; }
    void setPageScanned(bool scanned) { pageScanned_ = scanned; }

    // The credentials sheet's user name: the one typed last, else the login name.
    QString credentialsUserName(const QString &loginName) const;
    const QString &lastPassword() const { return lastPassword_; }
    void rememberCredentials(const QString &userName, const QString &password);
    // The queue exists: the password typed last is forgotten (dropped; no copy is kept here).
    void managerStateChanged(qint64 state);

signals:
    // The scan run, the manager's state or the preview changed: the view shows the model again.
    void changed();
    // The print server wants administrator credentials for the scanner's queue: the view shows
    // the credentials sheet (pre-filled with credentialsUserName() and lastPassword()) and answers
    // with enterCredentials() or cancelCredentials().
    void credentialsWanted();
    // The credentials sheet is no longer wanted (the screen goes away).
    void credentialsDismissed();

private:
    friend class TVKAdvancedSettingsManagerDelegateAdapter;
    void managerNeedsCredentials();
    void managerChangedState();
    void scanCompleted();

    std::shared_ptr<ITVKPrinter> device_;
    ITVKUsageTracker *usageTracker_ = nullptr;
    std::shared_ptr<TVKAdvancedSettingsManager> manager_;
    std::unique_ptr<TVKAdvancedSettingsManagerDelegateAdapter> managerDelegate_;
    bool credentialsWanted_ = false;
    TVKScanTestRun scanRun_;
    bool pageScanned_ = false;
    QString lastUserName_;
    QString lastPassword_;
};

} // namespace pravon
