// This program's application delegate: the launch steps around the base ones (the main window's
// closing, the signature information of the program itself, the default window size), the setup
// session and the screens' context (both halves, built once; the workers behind them are made
// when a screen first asks), the check of the program's own signature (the window is shown only
// once it holds), the usage tracker, the uninstaller menu item (enabled while the top screen
// offers it; it starts the program a setting names), and the window-level services of ITVKMainWindowManagement, the client of
// which is the screens' context: window flips, info windows, sheets sized to the main window and
// overlay views, and the preferences window.
// Main thread only; owns the session, the contexts, the usage tracker, the flipper, the info
// windows, the preferences window and the launch helpers; the windows and views it shows belong
// to their callers.
#pragma once

#include "app/shell/TVKAppDelegate.h"
#include "analytics/usage/TVKUsageTracker.h"
#include "navigation/ITVKMainWindowManagement.h"
#include "screens/context/TVKModelContext.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "software/tools/TVKComponentSignatureChecker.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <memory>

namespace pravon {

class TVKAppSettingsController;
class TVKInfoWindowController;
class TVKSetupStageManager;
class TVKWindowsFlipper;

class TVKAppDelegatePlus : public TVKAppDelegate, public ITVKMainWindowManagement {
    Q_OBJECT
    Q_PROPERTY(bool runUninstallerItemAvailable READ runUninstallerItemAvailable NOTIFY runUninstallerItemAvailableChanged)
public:
    static constexpr double FlipDurationSeconds = 0.8;
    static constexpr double SheetWidthMargin = 40.0;
    static constexpr double SheetHeightMargin = 34.0;
    static constexpr double SizeTolerance = 0.2;

    explicit TVKAppDelegatePlus(TVKAppTerminationManager *terminationManager = nullptr, QObject *parent = nullptr);
    ~TVKAppDelegatePlus() override;

    static TVKAppDelegatePlus *sharedAppDelegatePlus();

    // The one setup session of the program, and the context every screen is made with.
    TVKSetupSession &setupSession() { return session_; }
    TVKModelContext &modelContext() { return *modelContext_; }
    const TVKScreenContext &screenContext() const { return *screenContext_; }
    TVKUsageTracker &usageTracker() { return usageTracker_; }
    QVariantMap appSignatureInfo() const { return appSignatureInfo_; }
    TVKComponentSignatureChecker *signatureChecker() const { return signatureChecker_; }
    // What ends the program when its own signature is not accepted, once the user has closed the
    // dialog that says why (QCoreApplication::exit(1) unless replaced, as tests do).
    void setEndProgramHandler(std::function<void()> handler) { endProgram_ = std::move(handler); }
    // The program whose signature the start-up check reads: this program's own file unless
    // another is named before launching (tests).
    void setOwnProgramPath(const QString &path) { ownProgramPath_ = path; }
    // Begins the check of this program's own signature at once, with the trust anchors of the
    // settings (their default registered here as the launch registers it), before the application
    // object exists: the check that the launch makes then takes its outcome, which it waits for
    // before the window shows. For main(), once the application's names are set (the settings are
    // read by them).
    static void startOwnSignatureCheck();
    // The dialog telling that the program cannot start, while it is shown.
    QMessageBox *signatureFailureDialog() const { return signatureFailureDialog_; }
    // The setting naming the uninstaller program (an absolute path, or a bare name looked up on PATH;
    // a relative path names none).
    static inline const QString UninstallerProgramKey = QStringLiteral("UninstallerProgram");
    // The uninstaller program the setting names, when it is an executable file; else empty.
    static QString uninstallerProgram();
    QSizeF defaultWindowSize() const { return defaultWindowSize_; }
    void setDefaultWindowSize(const QSizeF &size) { defaultWindowSize_ = size; }
    QWidget *flippedWindow() const { return flippedWindow_; }
    QWidget *sheetWindow() const { return sheetWindow_; }
    QWidget *overlayView() const { return overlayView_; }
    QLocale preferredLocale() const;
    bool runUninstallerItemAvailable() const;

    void applicationDidFinishLaunching() override;
    // Does nothing at the base launch: the setup stage is restored (its screens stacked, the top
    // one appearing) only once the program's own signature is accepted, just before the window
    // is shown, so that no screen starts work (discovery among it) in a program that will not run.
    void initializeSetupStage() override;
    void applicationWillTerminate() override;
    void windowWillClose();
    // Starts the uninstaller program of the settings; when there is none, or it does not start,
    // logs it and says so in an alert.
    void runUninstaller();
    void openPreferences();
    TVKAppSettingsController *appSettingsController();
    // Saves and restores the setup stage across a relaunch; made on first use with the
    // application's hooks, unless one was given before (tests; the delegate takes it as a child).
    TVKSetupStageManager &setupStageManager();
    void setSetupStageManager(TVKSetupStageManager *manager);

    // ITVKMainWindowManagement
    bool flipToWindow(QWidget *window) override;
    bool flipBackToMainWindow() override;
    void displayInfoWindowWithTitle(const QString &title, const QString &resourceFile, QObject *sender) override;
    std::optional<QString> displayInfoWindowWithTitle(const QString &title, const QString &informativeText,
                                                      const QSizeF &initialSize,
                                                      std::function<void()> completionHandler) override;
    void notifyCompletionForInfoWindow(const QString &key) override;
    void closeInfoWindow(const QString &resourceFile) override;
    void displaySheetForWindow(QWidget *window) override;
    void hideSheet() override;
    void displayOverlayView(QWidget *view) override;
    void hideOverlay() override;
    const QHash<QString, TVKInfoWindowController *> &infoWindows() const { return infoWindows_; }
    TVKWindowsFlipper *flipper() const { return flipper_; }

    // The size the main window takes for a sheet or overlay of that size (margins for sheets).
    static QSizeF targetSizeForSheet(const QSizeF &defaultSize, const QSizeF &sheetSize, double widthMargin,
                                     double heightMargin);

signals:
    void runUninstallerItemAvailableChanged();

private:
    // The session's consents reach the usage tracker; the two halves of the screens' context.
    void buildScreenContext();
    // Centred frame change of the main window towards the size, when it differs by more than the
    // tolerance; through the size-change guard when openGuard is true.
    void resizeMainWindow(const QSizeF &size, bool openGuard);
    void cancelSignatureChecker();
    // Restores the setup stage (once) and shows the main window, once the program's own
    // signature is accepted.
    void showMainWindow();
    // The program's own signature is not accepted: logs why, prints it on stderr and shows it in
    // a dialog, on whose closing the program ends; the main window is never shown.
    void refuseToStart(const QString &reason);

    TVKSetupSession session_;
    TVKUsageTracker usageTracker_;
    std::unique_ptr<TVKModelContext> modelContext_;
    std::unique_ptr<TVKScreenContext> screenContext_;
    QVariantMap appSignatureInfo_;
    QPointer<TVKComponentSignatureChecker> signatureChecker_;
    QSizeF defaultWindowSize_;
    TVKWindowsFlipper *flipper_ = nullptr;
    QPointer<QWidget> flippedWindow_;
    QPointer<QWidget> sheetWindow_;
    QPointer<QWidget> overlayView_;
    QHash<QString, TVKInfoWindowController *> infoWindows_;
    TVKAppSettingsController *appSettingsController_ = nullptr;
    TVKSetupStageManager *setupStageManager_ = nullptr;
    bool setupStageRestored_ = false;
    std::function<void()> endProgram_;
    QString ownProgramPath_;
    QPointer<QMessageBox> signatureFailureDialog_;
};

} // namespace pravon
