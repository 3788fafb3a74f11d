// The scan test screen's logic, without widgets: its texts, the advice when the scanner cannot
// be reached (by how the device is connected), the line about the scanner's scanner-only queue
// for each state of the scanner-queue manager, the unit a test scan uses, the scan's flags and
// the credentials typed last. The screen drives the scanner and the manager and asks the model
// what to show. Main thread only; owns nothing.
#pragma once

#include "screens/setup/model/TVKScanTestRun.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace pravon {

class TVKScanTestPageModel {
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

private:
    TVKScanTestRun scanRun_;
    bool pageScanned_ = false;
    QString lastUserName_;
    QString lastPassword_;
};

} // namespace pravon
