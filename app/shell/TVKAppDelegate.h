// The application delegate: the launch sequence, the localisation of the main menu, the menu
// actions, the quit protocol (every way of quitting ends in applicationShouldTerminate, which
// consults the termination manager, shows the busy alert when a busy part refuses, asks the
// quit-confirmation provider when one is registered, and otherwise quits once every termination
// agent is ready). TVKAppDelegatePlus carries this program's own behaviour, the setup session
// and the screens' context among it; screens never reach the delegate.
//
// Main thread only. The one delegate of the process; owns the navigation controller (and with it
// the main window) and the busy alert.
#pragma once

#include "navigation/ITVKNavigationHost.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationController.h"
#include "platform/desktop/DesktopURLOpener.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class QMenu;
class QMenuBar;
class QMessageBox;
class QShortcut;
class QUrl;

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
    // Gives each menu title of the bar and each item of its menus a keyboard mnemonic (Alt and the
    // underlined letter): the first letter, starting a word where possible, not taken by a sibling.
    // Literal "&" in titles stays literal. Titles that already carry one keep theirs.
    static void assignMenuMnemonics(QMenuBar *menuBar);
    static void assignMenuMnemonics(QMenu *menu);
    // The title with a mnemonic on the first of its letters that is not in `taken` (lower case);
    // the letter chosen is added to `taken`.
    static QString titleWithMnemonic(const QString &title, QSet<QChar> &taken);
    // The maker's web host (a setting).
    static QString makerWebHost();

    TVKNavigationController *rootController() const { return rootController_.get(); }
    TVKMainWindow *mainWindow() const { return rootController_ ? rootController_->window() : nullptr; }
    bool isTerminationInProgress() const { return terminationInProgress_; }
    TVKAlert *busyAlert() const { return busyAlert_; }
    // The folder that must stay where it is while the program runs: the main bundle's, read at
    // launch (another one can be named, by tests).
    QString appBundlePath() const { return appBundlePath_; }
    void setAppBundlePath(const QString &path) { appBundlePath_ = path; }
    QIcon appIcon() const { return appIcon_; }
    // The bundle was moved or deleted while running.
    bool isApplicationMoved() const override;
    QString applicationDisplayName() const override { return localizedApplicationName(); }
    TVKAppTerminationManager &terminationManager() const { return *terminationManager_; }

    // Asks the application to quit, unless a quit is already being carried out.
    void terminate() override;
    // Builds the first screen stack (none in the plain delegate).
    virtual void initializeSetupStage() {}
    // The about box: the application icon, name, version and the bundle's copyright line.
    void displayAboutPane();
    QMessageBox *aboutBox() const { return aboutBox_; }
    // Opens the maker's wireless-printing page in the web browser; when the page could not be
    // opened (no opener started, or it failed), logs it and says so in an alert.
    void openWirelessPrintCenter();
    // Tells the user in an alert over the main window that what they asked for could not be
    // done. One at a time: while one is shown, another request changes nothing on screen.
    void presentFailureAlert(const QString &message, const QString &information);
    TVKAlert *failureAlert() const { return failureAlert_; }
    // What opens web pages; the desktop's opener (DesktopURLOpener) unless replaced (tests).
    void setURLOpener(URLOpenFunction opener) { urlOpener_ = std::move(opener); }
    // The one start-up line of the log: version, platform profile and the settings in force.
    QString startupLogMessage() const;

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
    // Drops the navigation stack and deletes its screens at once (also outside a running event
    // loop); the screens' context must still be alive.
    void releaseScreens();

    std::unique_ptr<TVKNavigationController> rootController_;
    TVKAppTerminationManager *terminationManager_;
    bool terminationInProgress_ = false;
    QPointer<TVKAlert> busyAlert_;
    QPointer<TVKAlert> failureAlert_;
    QString appBundlePath_;
    QIcon appIcon_;
    QPointer<QMessageBox> aboutBox_;
    QPointer<QShortcut> menuKeyShortcut_;
    URLOpenFunction urlOpener_;
    std::function<void()> quitHandler_;
    bool quitFinished_ = false;
};

} // namespace pravon
