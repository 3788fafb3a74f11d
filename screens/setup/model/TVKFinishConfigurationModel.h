// The finish screen's logic, without widgets: which of its three presentations it shows (thank
// you, the hand-over to the maker's utility, continue online), its texts, the usage events of
// those choices and of a successful hand-over, the launch URL that tells the utility which queue
// or device to open, and the web pages to open when the user continues online (http and https
// only). Whether a hand-over or a Back step is running (transitionInProgress) blocks quitting.
// Main thread only; holds the device (shared) and the context's half it was given, which outlives it.
#pragma once

#include "screens/context/TVKModelContext.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class ITVKUtilityLauncher;

class TVKFinishConfigurationModel : public QObject {
    Q_OBJECT
public:
    enum State : qint64 {
        None = 0,
        ThankYou = 1,
        UtilityHandOver = 2,
        ContinueOnline = 3,
    };

    TVKFinishConfigurationModel(TVKModelContext &context, std::shared_ptr<ITVKPrinter> printer,
                                QObject *parent = nullptr);

    const std::shared_ptr<ITVKPrinter> &printer() const { return printer_; }
    bool isSetupComplete() const { return setupComplete_; }
    void setSetupComplete(bool complete) { setupComplete_ = complete; }
    bool isSoftwareInstalled() const { return softwareInstalled_; }
    void setSoftwareInstalled(bool installed) { softwareInstalled_ = installed; }
    bool shouldLaunchUtility() const { return shouldLaunchUtility_; }
    void setShouldLaunchUtility(bool launch) { shouldLaunchUtility_ = launch; }
    const QList<QUrl> &URLsToOpen() const { return URLsToOpen_; }
    void setURLsToOpen(QList<QUrl> urls) { URLsToOpen_ = std::move(urls); }
    // The device URI as the print system names it, kept as text: a service-name host
    // ("dnssd://Office%20Printer._ipp._tcp.local./...") is not a valid URL host, and its case and
    // escapes must reach the utility unchanged.
    const QString &printerURL() const { return printerURL_; }
    const QString &printerQueueName() const { return printerQueueName_; }
    // Either may be empty; the launch URL reads them when the hand-over starts. The model takes
    // the session's queue made, when it was made and whenever it changes; a value set here holds
    // until the session's next change.
    void updatePrinterURL(const QString &printerURL, const QString &queueName);

    State state() const { return state_; }
    // An unchanged value changes nothing; entering thank-you or continue-online sends the usage
    // event "Finish" / "FinishConfiguration" with the device's model and dispatches at once.
    void setState(State state);
    // Chooses the presentation: online with URLs to open, else the hand-over when it is allowed,
    // the device is not a queue shared by another computer, the utility is installed and the
    // setup is complete, else thank-you. The utility's application (its desktop file) is handed
    // out when it is installed and the hand-over allowed, also when the setup is not complete.
    State choosePresentation(ITVKUtilityLauncher &launcher, QUrl *utilityApplication = nullptr);

    bool isTransitionInProgress() const { return transitionInProgress_; }
    void setTransitionInProgress(bool inProgress);
    bool backButtonShouldBeEnabled() const { return !transitionInProgress_; }

    // The usage event of a hand-over that succeeded ("Finish" / "LaunchQZUtility"), dispatched.
    void sendUtilityLaunchedEvent();

    // The launch URL; nothing without a queue name or printer URL. `mainWindowFrame` is the main
    // window's frame in screen coordinates (nothing: no window, centre 0x0).
    std::optional<QString> launchURLString(const std::optional<QRectF> &mainWindowFrame) const;
    std::optional<QUrl> launchURL(const std::optional<QRectF> &mainWindowFrame) const;
    // UTF-8 bytes, each written as %XX but ASCII letters, digits and ! $ ( ) * + , - . _
    static QString percentEscaped(const QString &text);
    // The URLs to open when continuing online: those of URLsToOpen with an http or https scheme,
    // in order (others are left out and logged).
    QList<QUrl> webPagesToOpen() const;

    // Texts.
    static QString backTitle();
    static QString doneTitle();
    static QString continueWithUtilityTitle();
    static QString continueWithUtilityDescription();
    static QString openUtilityButtonTitle();
    static QString completeConfigurationTitle();
    static QString completeConfigurationDescription();
    static QString transitionText();
    static QString continueOnlineTitle();
    QString continueOnlineDescription() const;
    static QString continueOnlineButtonTitle();
    static QString utilityActionText();
    static QString continueOnlineActionText();
    // The Done button's title in the current state.
    QString doneButtonTitle() const;

signals:
    void stateChanged(qint64 state);
    void transitionInProgressChanged(bool inProgress);

private:
    QString modelName() const;

    TVKModelContext &context_;
    std::shared_ptr<ITVKPrinter> printer_;
    bool setupComplete_ = false;
    bool softwareInstalled_ = false;
    bool shouldLaunchUtility_ = false;
    QList<QUrl> URLsToOpen_;
    QString printerURL_;
    QString printerQueueName_;
    State state_ = None;
    bool transitionInProgress_ = false;
};

} // namespace pravon
