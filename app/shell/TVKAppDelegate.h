// The application delegate: the launch sequence, the localisation of the main menu, the menu
// actions, the quit protocol (every way of quitting ends in applicationShouldTerminate, which
// consults the termination manager, shows the busy alert when a busy part refuses, asks the
// quit-confirmation provider when one is registered, and otherwise quits once every termination
// agent is ready), and the application-wide state every screen reaches through
// sharedAppDelegate(). TVKAppDelegatePlus carries this program's own behaviour.
//
// Main thread only. The one delegate of the process; owns the navigation controller (and with it
// the main window) and the busy alert.
#pragma once

#include "navigation/ITVKNavigationHost.h"
#include "navigation/ITVKSetupSession.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationController.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QMenu;
class QMenuBar;

namespace pravon {

class TVKAppTerminationManager;

class TVKAppDelegate : public QObject, public ITVKNavigationHost {
    Q_OBJECT
public:
    // The delegate's answers to a quit request.
    enum TerminateReply { TerminateCancel = 0, TerminateNow = 1, TerminateLater = 2 };

    static inline const QString WillTerminateNotification = QStringLiteral("NSApplicationWillTerminateNotification");

    // Creates the main window's controller. The termination manager is the shared one unless
    // another is given (tests).
    explicit TVKAppDelegate(TVKAppTerminationManager *terminationManager = nullptr, QObject *parent = nullptr);
    ~TVKAppDelegate() override;

    static TVKAppDelegate *sharedAppDelegate();
    // The first present of: the application's display name, the bundle's "CFBundleDisplayName",
    // its "CFBundleName", the localised "QZ Airvane".
    static QString localizedApplicationName();
    static QIcon applicationIcon();
    // Localises every title of the menu and its submenus through the strings table "MainMenu",
    // putting the application name in place of "%@".
    static void localizeApplicationMenu(QMenu *menu, const QString &applicationName);
    static void localizeApplicationMenu(QMenuBar *menuBar, const QString &applicationName);
    static QString localizeMenuTitle(const QString &title, const QString &applicationName);

    TVKNavigationController *rootController() const { return rootController_.get(); }
    TVKMainWindow *mainWindow() const { return rootController_ ? rootController_->window() : nullptr; }
    bool isTerminationInProgress() const { return terminationInProgress_; }
    TVKAlert *busyAlert() const { return busyAlert_; }
    QString appBundlePath() const { return appBundlePath_; }
    QIcon appIcon() const { return appIcon_; }
    // The bundle was moved or deleted while running.
    bool isApplicationMoved() const override;
    QString applicationDisplayName() const override { return localizedApplicationName(); }
    TVKAppTerminationManager &terminationManager() const { return *terminationManager_; }

    // Asks the application to quit, unless a quit is already being carried out.
    void terminate() override;
    // The setup session the screens share (none in the plain delegate).
    virtual ITVKSetupSession *setupSession() { return nullptr; }
    virtual void initializeSetupStage();
    void displayAboutPane();
    void openWirelessPrintCenter();

    virtual void applicationDidFinishLaunching();
    virtual void applicationWillTerminate() {}
    TerminateReply applicationShouldTerminate();
    void presentBusyAlert();
    void dismissBusyAlert();

    // The application's side of quitting: asks applicationShouldTerminate and quits at once on
    // TerminateNow, waits for replyToApplicationShouldTerminate on TerminateLater.
    void requestApplicationTermination();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    // What quitting finally does (by default QCoreApplication::quit, queued); tests replace it.
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

signals:
    void terminationInProgressChanged(bool inProgress);

protected:
    void terminationManagerCanTerminateDidChange();
    void connectMenuActions();
    void finishTermination();

    std::unique_ptr<TVKNavigationController> rootController_;
    TVKAppTerminationManager *terminationManager_;
    bool terminationInProgress_ = false;
    QPointer<TVKAlert> busyAlert_;
    QString appBundlePath_;
    QIcon appIcon_;
    std::function<void()> quitHandler_;
    bool quitFinished_ = false;
};

} // namespace pravon
