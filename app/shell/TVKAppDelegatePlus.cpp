/*
 * Assembles the running program around the plain delegate. The constructor wires the usage tracker
 * to the session's consents and builds first the model context, then the screen context, filling
 * both with functions that screens call back through. Launch starts a check of the program's own
 * signature, and its answer decides between showing the main window with the saved setup stage
 * restored and a dialog that ends the program. The frame size noted when the window is shown is
 * the base that sheets and overlays enlarge and later return to. Closing the window and quitting
 * both clear the download folder and cancel a check still pending.
 */
#include "app/shell/TVKAppDelegatePlus.h"

#include "app/shell/TVKAppSettingsController.h"
#include "app/shell/TVKApplicationWorkers.h"
#include "app/shell/TVKInfoWindowController.h"
#include "app/shell/TVKSetupStageManager.h"
#include "app/shell/TVKWebSetupControlKitStyle.h"
#include "base/logging/TVKLog.h"
#include "base/logging/TVKShellLogging.h"
#include "controls/TVKViewExtensions.h"
#include "controls/TVKWindowsFlipper.h"
#include "devicekit/usb/VKUSBSimulatedBus.h"
#include "navigation/TVKAlert.h"
#include "netconfig/state/TVKNetworkSettingsTracker.h"
#include "platform/desktop/DesktopURLOpener.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "screens/setup/TVKScreenViewControllerFactory.h"
#include "screens/software/TVKSoftwareScreenFactory.h"
#include "screens/software/TVKWebPageViewLoader.h"
#include "screens/websetup/TVKNimboSetupViewController.h"
#include "screens/websetup/TVKWebSetupScreenFactory.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "software/tools/TVKComponentSignatureChecker.h"
#include "software/tools/TVKSignatureTrust.h"
#include "websetup/TVKNimboSetupManagersCache.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include "base/core/TVKLocalized.h"
#include "buildpaths/SigningPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocumentFragment>
#include <cmath>
#include <cstdio>

namespace pravon {

using Attr = TVKLayoutConstraint::Attribute;

// The base constructor has already made the navigation controller and its window, so the signals
// and menu actions can be connected here.
TVKAppDelegatePlus::TVKAppDelegatePlus(TVKAppTerminationManager *terminationManager, QObject *parent)
    : TVKAppDelegate(terminationManager, parent) {
    buildScreenContext();
    // Whether the uninstaller can be run depends on the top screen, so each change of that screen
    // is passed on as a possible change of the menu item.
    connect(rootController_.get(), &TVKNavigationController::topControllerChanged, this,
            &TVKAppDelegatePlus::runUninstallerItemAvailableChanged);
    // The menu actions are found by object name; when the window has none of that name, the
    // connection is simply not made.
    if (QAction *preferences = mainWindow()->findChild<QAction *>(QStringLiteral("actionPreferences")))
        connect(preferences, &QAction::triggered, this, &TVKAppDelegatePlus::openPreferences);
    if (QAction *uninstall = mainWindow()->findChild<QAction *>(QStringLiteral("actionRunUninstaller"))) {
        connect(uninstall, &QAction::triggered, this, &TVKAppDelegatePlus::runUninstaller);
        // Greyed out, the item says where it can be used (its menu shows item tips).
        auto follow = [this, uninstall] {
            const bool available = runUninstallerItemAvailable();
            uninstall->setEnabled(available);
            uninstall->setToolTip(available ? QString()
                                            : tr("Go back to the welcome screen to uninstall %1.")
                                                  .arg(localizedApplicationName()));
        };
        // With the action as the connection's context, the lambda is dropped when the action is
        // deleted. The signal comes only with a change of screen, so the call after it sets the
        // state the item starts with.
        connect(this, &TVKAppDelegatePlus::runUninstallerItemAvailableChanged, uninstall, follow);
        follow();
        // A QMenu keeps its items' tips hidden unless told otherwise, so tips are switched on in
        // each menu that holds the action.
        for (QObject *menu : uninstall->associatedObjects())
            if (auto *m = qobject_cast<QMenu *>(menu))
                m->setToolTipsVisible(true);
    }
    // The exit status is nonzero so that a calling script can tell a refused start from a normal
    // quit.
    endProgram_ = [] { QCoreApplication::exit(1); };
}

// The check goes first because its completion uses this object. The screens must be released in
// this body: the contexts are members of this class and are destroyed before the base class gets
// to its navigation controller, which would otherwise still hold screens that refer to them.
TVKAppDelegatePlus::~TVKAppDelegatePlus() {
    cancelSignatureChecker();
    delete signatureFailureDialog_.data();
    qDeleteAll(infoWindows_);
    delete appSettingsController_;
    // The screens hold the context: they go before it.
    releaseScreens();
}

// Runs once, from the constructor. The functions stored here capture this object and do their work
// when called, so they see the settings, consents and signature of that moment and not those of
// construction.
void TVKAppDelegatePlus::buildScreenContext() {
    // The usage tracker applies the session's consents.
    usageTracker_.setAppDataCollectionEnabled(session_.isAppUsageTrackingEnabled());
    // The consents are copied once by hand because the session's signals, connected next, report
    // later changes only.
    usageTracker_.setDeviceDataCollectionEnabled(session_.isDeviceUsageTrackingEnabled());
    connect(&session_, &TVKSetupSession::appUsageTrackingEnabledChanged, this,
            [this](bool enabled) { usageTracker_.setAppDataCollectionEnabled(enabled); });
    connect(&session_, &TVKSetupSession::deviceUsageTrackingEnabledChanged, this,
            [this](bool enabled) { usageTracker_.setDeviceDataCollectionEnabled(enabled); });
    // The consent is handed over as a function and not as a value, so a consent withdrawn during
    // the session counts the next time it is asked for.
    TVKNetworkSettingsTracker::defaultTracker().setUsageEvents(
        {[this] { return usageTracker_.isAppDataCollectionEnabled(); },
         [this](const QString &category, const QString &action, const QString &label) {
             usageTracker_.sendEvent(category, action, label);
         },
         [this] { usageTracker_.dispatch(); }});

    TVKModelContext::Parts models;
    // The signing origin is read on demand because appSignatureInfo_ is filled only once the
    // launch check has accepted the signature; until then this gives an empty string.
    TVKApplicationWorkers::fillParts(models, [this] {
        return appSignatureInfo_.value(TVKComponentSignatureChecker::OriginatorKey).toString();
    });
    models.makeSetupManagersCache = [this]() -> std::unique_ptr<ITVKNimboSetupManagersCache> {
        TVKWebSetupEnvironment environment = TVKWebSetupEnvironment::standard();
        // Each call builds a new host, with the service client made from the settings as they are
        // at that time.
        environment.makeTaskHost = [this] {
            return std::make_shared<TVKSetupTaskHost>(TVKSetupTaskHost::Setup{
                TVKSetupTaskHost::serviceClientFromSettings(UserDefaults::standard()),
                [this]() -> ITVKUsageTracker * { return &usageTracker_; },
                [](const QString &eventName) {
                    TVKNetworkSettingsTracker::defaultTracker().trackUserNetworkSettingsForErrorEvent(eventName);
                },
                &TVKWebSetupControlKitStyle::taskHostStyleAttributes,
                {},
                {}});
        };
        environment.presentationStyle = []() -> std::optional<TVKPresentationStyle> {
            return TVKWebSetupControlKitStyle::presentationStyle();
        };
        // The cache is the termination manager's agent: a quit waits for its managers.
        return std::make_unique<TVKNimboSetupManagersCache>(std::move(environment), terminationManager());
    };
    models.usageTracker = [this]() -> ITVKUsageTracker & { return usageTracker_; };
    // Goes through setupStageManager() at the time of the call, so a manager set later by
    // setSetupStageManager is the one used, and a missing one is made.
    models.relaunch = [this](const std::shared_ptr<ITVKPrinter> &device) {
        setupStageManager().restartAppSavingStageForDevice(device);
    };
    // Must exist before the screen context, which is constructed from it below.
    modelContext_ = std::make_unique<TVKModelContext>(session_, std::move(models));

    TVKScreenContext::Parts views;
    views.windowServices = this;
    views.makeSetupFirstScreen = &TVKScreenViewControllerFactory::smartSetupController;
    views.makeSoftwareFirstScreen = &TVKSoftwareScreenFactory::makeFirstScreen;
    views.makeWebSetupFirstScreen = &TVKWebSetupScreenFactory::makeFirstScreen;
    // The web page module is opened on the first request, once for the process (a failure would
    // fail again, and is kept too).
    views.webPageViews = [] {
        // A local static is initialised by the first call alone; later calls, from any screen, get
        // the same stored result, be it the maker or the error.
        static const Result<ITVKWebPageViewMaker *> maker = TVKWebPageViewLoader::openProgramModule();
        return maker;
    };
    // The web-setup screens hand the software task to the software family, and the setup
    // family's connect and scan-test screens hand a manager's completion step back to the
    // web-setup family (the next online task is a web-setup screen); neither links the other.
    views.openURL = DesktopURLOpener::function();
    views.makeSoftwareManagementScreen = &TVKSoftwareScreenFactory::makeScreenForSetupManager;
    views.makeSetupCompletionScreen = &TVKNimboSetupViewController::screenForCompletionStep;
    screenContext_ = std::make_unique<TVKScreenContext>(*modelContext_, std::move(views));
}

// Null when there is no delegate or when the shared one is of another class, because qobject_cast
// yields null in both cases.
TVKAppDelegatePlus *TVKAppDelegatePlus::sharedAppDelegatePlus() {
    return qobject_cast<TVKAppDelegatePlus *>(sharedAppDelegate());
}

// The system lists its interface languages in order of preference, so the first is taken; English
// stands in when the list is empty.
QLocale TVKAppDelegatePlus::preferredLocale() const {
    const QStringList languages = QLocale::system().uiLanguages();
    return QLocale(languages.isEmpty() ? QStringLiteral("en") : languages.first());
}

// An empty navigation stack counts as not available.
bool TVKAppDelegatePlus::runUninstallerItemAvailable() const {
    const TVKNavigationChildControllerPtr top = rootController_->topController();
    return top && top->runUninstallerItemAvailable();
}

namespace {

// The default of the trust anchors setting for a program in this folder.
void registerTrustAnchorDefaults(const QString &programFolder) {
    // Both the early check and the launch call this before the anchors are needed, each with the
    // folder of the program it found.
    UserDefaults::standard().registerDefaults(
        {{TVKSignatureTrust::TrustAnchorsKey,
          QStringList{TVKSignatureTrust::defaultAnchorPath(programFolder, QStringLiteral(PRAVON_INSTALLED_TRUST_ANCHOR),
                                                           QString::fromUtf8(pravon::buildpaths::developmentTrustAnchor()),
                                                           QString::fromUtf8(pravon::buildpaths::buildTree()))}}});
}

} // namespace

// Starts the check ahead of the launch so that its result can already be under way when
// applicationDidFinishLaunching asks for it. Nothing depends on this having run: the launch
// creates its own checker in any case.
void TVKAppDelegatePlus::startOwnSignatureCheck() {
    // The program's file as QCoreApplication::applicationFilePath() names it once the
    // application object exists (the launch's check is taken over only for the same path).
    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    // The link is resolved to the real file of the running program. An unresolvable link gives an
    // empty path, and the check is then left to the launch.
    const QString path = program.canonicalFilePath();
    if (path.isEmpty())
        return;
    // The default has to be registered before fromSettings() on the next line reads the anchors.
    registerTrustAnchorDefaults(QFileInfo(path).path());
    TVKComponentSignatureChecker::startEarly(path, TVKSignatureTrust::fromSettings());
}

// The order matters: the simulated bus is installed before anything looks for devices, and the
// archived classes are registered before a stage is restored. The signature check is started
// before the base class's part of the launch, but the window is shown from the check's completion
// alone.
void TVKAppDelegatePlus::applicationDidFinishLaunching() {
    // A development build's simulated USB bus, when the environment names a device (the USB road
    // of scripts/run and of the road test), in place of the real bus, before any USB search.
    if (VKUSBSimulatedBus::installFromEnvironment())
        TVKLog(LogLevel::Info, "[TVKAppDelegatePlus] - USB devices come from the simulated bus of %@",
               qEnvironmentVariable(VKUSBSimulatedBus::EnvironmentVariable));
    // The printer classes a saved setup stage may hold, before the restore reads one.
    TVKSetupStageManager::registerArchivedClasses();
    // P1: the web-setup managers cache is made when a screen first asks the context for it.
    // P2
    connect(mainWindow(), &TVKMainWindow::windowWillClose, this, &TVKAppDelegatePlus::windowWillClose);
    // P5 goes first: the program's own signing information, which the installation pipeline
    // hands on. The program does not run on without a signature that the trust anchors of the
    // settings accept, and its window is shown only once the signature is accepted.
    registerTrustAnchorDefaults(QCoreApplication::applicationDirPath());
    // ownProgramPath_, when set, names another file to check in place of the running program.
    const QString ownProgram = ownProgramPath_.isEmpty() ? QCoreApplication::applicationFilePath() : ownProgramPath_;
    auto *checker = new TVKComponentSignatureChecker(ownProgram, this);
    // Remembered so that closing the window, quitting or destroying the delegate can cancel a
    // check that has not answered yet.
    signatureChecker_ = checker;
    checker->obtainSignatureInfoWithCompletion([this, checker](std::optional<QVariantMap> info) {
        // No information means the signature was refused. The checker stays in signatureChecker_
        // on this path and is released later by cancelSignatureChecker.
        if (!info) {
            const std::optional<Error> reason = checker->rejection();
            refuseToStart(reason ? reason->localizedDescription() : QStringLiteral("unknown reason"));
            return;
        }
        // Stored before the window is shown, because restored screens may lead to the function in
        // buildScreenContext that reads the signing origin from here.
        appSignatureInfo_ = *info;
        TVKShellLog(LogLevel::Info, QStringLiteral("[AppDelegate] - The program's own signature is accepted, signing origin: %1")
                           .arg(info->value(TVKComponentSignatureChecker::OriginatorKey).toString()));
        // The comparison leaves the member alone if it has come to point at a different checker in
        // the meantime.
        if (signatureChecker_ == checker)
            signatureChecker_ = nullptr;
        // Deleted later and not at once, because this code is running inside the checker's own
        // completion.
        checker->deleteLater();
        showMainWindow();
    });
    // P4 (the window is built, not yet shown)
    TVKAppDelegate::applicationDidFinishLaunching();
}

// Reached once the signature is accepted. The stage is restored before the window appears, so the
// user does not first see an empty window. The frame size is read after showing, and it is what
// resizeMainWindow is later given whenever a sheet or an overlay goes away.
void TVKAppDelegatePlus::showMainWindow() {
    // The check can answer while a quit is being carried out; the window must not come up then.
    if (terminationInProgress_)
        return;
    if (!setupStageRestored_) {
        // Set before the restore, so that a second call, even one made from within it, does not
        // restore the stage again.
        setupStageRestored_ = true;
        setupStageManager().restoreSetupStage();
    }
    // P3
    mainWindow()->show();
    mainWindow()->raise();
    mainWindow()->activateWindow();
    // P6
    defaultWindowSize_ = QSizeF(mainWindow()->frameGeometry().size());
}

// Every call writes to the log and the terminal, but at most one dialog is open at a time. The
// main window is not shown on this path, and the program ends when the dialog is finished.
void TVKAppDelegatePlus::refuseToStart(const QString &reason) {
    TVKShellLog(LogLevel::Error,
                QStringLiteral("[AppDelegate] - The program's own signature is not accepted, quitting: %1").arg(reason));
    const QString name = localizedApplicationName();
    const QString message = localized(QStringLiteral("%@ cannot start."), name);
    // The two placeholders are filled in order, the reason first and the name second, so the
    // arguments must keep that order.
    const QString information =
        localized(QStringLiteral("Its own signature is not accepted, so it may have been changed since it was "
                                 "installed: %@. Install %@ again from its package."),
                  reason, name);
    // On the terminal too, for a start from a shell or a script that photographs the window.
    std::fprintf(stderr, "pravon: %s %s\n", qPrintable(message), qPrintable(information));
    std::fflush(stderr);
    // A further refusal while the dialog is open has been logged and printed above and needs no
    // second dialog.
    if (signatureFailureDialog_)
        return;
    // The dialog has no parent, since the main window is hidden. It deletes itself on closing, and
    // the destructor deletes it if it is still open.
    auto *dialog = new QMessageBox(QMessageBox::Critical, name, message, QMessageBox::Ok);
    dialog->setObjectName(QStringLiteral("signatureFailureDialog"));
    // The reason may name files and certificates: shown as plain text.
    dialog->setTextFormat(Qt::PlainText);
    QPointer<QLabel> informativeLabel;
    TVKAlert::setPlainInformativeText(*dialog, informativeLabel, information);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!appIcon().isNull())
        dialog->setWindowIcon(appIcon());
    signatureFailureDialog_ = dialog;
    // The program ends once the user has read it.
    connect(dialog, &QMessageBox::finished, this, [this] {
        // The ending is a replaceable function; an empty one leaves the program running after the
        // dialog.
        if (endProgram_)
            endProgram_();
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Deliberately empty: the stage is restored in showMainWindow, after the signature has been
// accepted, and not at this earlier point.
void TVKAppDelegatePlus::initializeSetupStage() {}

// Takes ownership of the manager and deletes the previous one, so references obtained from
// setupStageManager() end here. After a null, the next call of setupStageManager() makes the
// standard manager again.
void TVKAppDelegatePlus::setSetupStageManager(TVKSetupStageManager *manager) {
    delete setupStageManager_;
    setupStageManager_ = manager;
    if (manager)
        manager->setParent(this);
}

// Made on first use with the hooks for this delegate, and owned by it.
TVKSetupStageManager &TVKAppDelegatePlus::setupStageManager() {
    if (!setupStageManager_)
        setupStageManager_ = new TVKSetupStageManager(TVKSetupStageManager::applicationHooks(this), this);
    return *setupStageManager_;
}

// Can be called repeatedly, as happens when the window closes, the program then quits and the
// delegate is destroyed: the pointer is cleared, so later calls do nothing.
void TVKAppDelegatePlus::cancelSignatureChecker() {
    if (signatureChecker_) {
        signatureChecker_->cancel();
        signatureChecker_->deleteLater();
        signatureChecker_ = nullptr;
    }
}

// The usage tracker is closed only when the licence has been accepted. The other visible windows
// are closed along with the main one, so that none is left open without it.
void TVKAppDelegatePlus::windowWillClose() {
    if (session_.isLicenseAccepted())
        usageTracker_.close();
    // Disconnected so that this clean-up does not run again if the window reports another close.
    disconnect(mainWindow(), &TVKMainWindow::windowWillClose, this, &TVKAppDelegatePlus::windowWillClose);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != mainWindow())
            w->close();
    TVKSoftwareDownloadCache::defaultCache().deleteEntireTempFolder();
    cancelSignatureChecker();
}

// Repeats part of windowWillClose because a quit need not begin with the window being closed.
void TVKAppDelegatePlus::applicationWillTerminate() {
    TVKAppDelegate::applicationWillTerminate();
    TVKSoftwareDownloadCache::defaultCache().deleteEntireTempFolder();
    cancelSignatureChecker();
}

// Gives the absolute path of an executable file, or an empty string when the setting names none.
// For example "/opt/tool/remove" is used as it stands, "remove" is searched for on PATH, and
// "tool/remove" leaves the path empty and so names nothing.
QString TVKAppDelegatePlus::uninstallerProgram() {
    const QString setting = UserDefaults::standard().stringForKey(UninstallerProgramKey);
    if (setting.isEmpty())
        return {};
    // An absolute path, or a bare name looked up on PATH; a relative path would depend on the
    // folder the program happened to be started from, so it names nothing.
    QString path;
    if (setting.startsWith(QLatin1Char('/')))
        path = setting;
    else if (!setting.contains(QLatin1Char('/')))
        path = QStandardPaths::findExecutable(setting);
    // A folder can carry the executable permission too, so being a regular file is asked for
    // separately.
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

// Both ways of failing end in an alert that also tells the user how to remove the program through
// the package manager.
void TVKAppDelegatePlus::runUninstaller() {
    const QString name = localizedApplicationName();
    const QString program = uninstallerProgram();
    const QString removeByPackage =
        localized(QStringLiteral("You can remove %@ with your system's package manager: its package is \"pravon\"."), name);
    if (program.isEmpty()) {
        // Read again only to let the log tell an empty setting from one that names something
        // unusable.
        const QString setting = UserDefaults::standard().stringForKey(UninstallerProgramKey);
        TVKShellLog(LogLevel::Error, QStringLiteral("[AppDelegate] - No uninstaller to start: the setting %1 %2")
                                         .arg(UninstallerProgramKey,
                                              setting.isEmpty() ? QStringLiteral("names none")
                                                                : QStringLiteral("names \"%1\", which is not an "
                                                                                 "executable program by its absolute "
                                                                                 "path or a name on PATH").arg(setting)));
        presentFailureAlert(localized(QStringLiteral("No uninstaller for %@ is installed."), name), removeByPackage);
        return;
    }
    // Detached, so the uninstaller keeps running when this program quits. True means that the
    // process was started and says nothing about how it ends.
    if (QProcess::startDetached(program, {})) {
        TVKShellLog(LogLevel::Info, QStringLiteral("[AppDelegate] - Started the uninstaller %1").arg(program));
        return;
    }
    TVKShellLog(LogLevel::Error, QStringLiteral("[AppDelegate] - Could not start the uninstaller %1").arg(program));
    presentFailureAlert(localized(QStringLiteral("The uninstaller of %@ could not be started."), name),
                        localized(QStringLiteral("\"%@\" did not start."), program) + QLatin1Char(' ') + removeByPackage);
}

// Made on first use and kept, so opening the preferences again reaches the same controller.
TVKAppSettingsController *TVKAppDelegatePlus::appSettingsController() {
    if (!appSettingsController_)
        appSettingsController_ = new TVKAppSettingsController(mainWindow());
    return appSettingsController_;
}

void TVKAppDelegatePlus::openPreferences() { appSettingsController()->showWindow(this); }

// False for a null window, for the window already flipped to, and when the flipper does not start.
// flippedWindow_ changes only after a start, so a refused flip can be tried again.
bool TVKAppDelegatePlus::flipToWindow(QWidget *window) {
    if (!window || window == flippedWindow_)
        return false;
    if (!flipper_)
        flipper_ = new TVKWindowsFlipper(this);
    const bool started = flipper_->flipWindow(mainWindow(), window, 2, FlipDurationSeconds);
    if (started)
        flippedWindow_ = window;
    return started;
}

// False when nothing is flipped. The window is forgotten only once the flip back has started;
// until then flipToWindow keeps refusing that same window.
bool TVKAppDelegatePlus::flipBackToMainWindow() {
    if (!flippedWindow_ || !flipper_)
        return false;
    const bool started = flipper_->flipWindow(flippedWindow_, mainWindow(), 1, FlipDurationSeconds);
    if (started)
        flippedWindow_ = nullptr;
    return started;
}

// Works out width and height separately and never goes below the default. With a default of 800 x
// 600, a sheet of 780 x 500 and margins of 40 and 50, the width becomes 820, as 800 is not more
// than 820, and the height stays 600, as 550 is less.
QSizeF TVKAppDelegatePlus::targetSizeForSheet(const QSizeF &defaultSize, const QSizeF &sheetSize, double widthMargin,
                                              double heightMargin) {
    const double width = defaultSize.width() > sheetSize.width() + widthMargin ? defaultSize.width()
                                                                               : sheetSize.width() + widthMargin;
    const double height = sheetSize.height() + heightMargin < defaultSize.height() ? defaultSize.height()
                                                                                   : sheetSize.height() + heightMargin;
    return {width, height};
}

// Resizes around the centre of the frame. From a frame at (100, 100) of 800 x 600 to a size of 820
// x 700, dw is -20 and dh is -100, so the edges move out by 10 and 50 on each side and the new
// frame starts at (90, 50).
void TVKAppDelegatePlus::resizeMainWindow(const QSizeF &size, bool openGuard) {
    TVKMainWindow *window = mainWindow();
    const QRectF frame = window->targetFrame();
    const double dw = frame.width() - size.width(), dh = frame.height() - size.height();
    // A difference within the tolerance in both directions is left alone, before the guard is
    // touched.
    if (std::abs(dw) <= SizeTolerance && std::abs(dh) <= SizeTolerance)
        return;
    const QRectF target = frame.adjusted(dw / 2, dh / 2, -dw / 2, -dh / 2);
    // Width and height are rounded from the requested size and not from the moved edges, so
    // rounding the position cannot change the size.
    const QRect rounded(int(std::lround(target.x())), int(std::lround(target.y())), int(std::lround(size.width())),
                        int(std::lround(size.height())));
    // The guard is open just around setFrame and closed again afterwards. With openGuard false its
    // state is left as the caller has it.
    if (openGuard)
        window->setSizeChangeAllowed(true);
    window->setFrame(rounded, true, true);
    if (openGuard)
        window->setSizeChangeAllowed(false);
}

// Replaces a sheet that is already shown: the old one is ended, and the main window then goes
// straight to the size for the new one without passing through the default. The resize comes
// before the sheet begins, so there is room for it.
void TVKAppDelegatePlus::displaySheetForWindow(QWidget *window) {
    if (sheetWindow_)
        TVKMainWindowSheets::com_qz_tarvik_endSheet(mainWindow(), sheetWindow_);
    // A null window counts as a sheet of no size, which leaves just the margins to compare with
    // the default.
    const QSizeF sheetSize = window ? QSizeF(window->size()) : QSizeF(0, 0);
    resizeMainWindow(targetSizeForSheet(defaultWindowSize_, sheetSize, SheetWidthMargin, SheetHeightMargin), true);
    sheetWindow_ = window;
    TVKMainWindowSheets::com_qz_tarvik_beginSheet(mainWindow(), window, nullptr);
}

// The sheet is ended before the window shrinks to its default size. Without a sheet this does
// nothing, so it may be called at any time.
void TVKAppDelegatePlus::hideSheet() {
    if (!sheetWindow_)
        return;
    TVKMainWindowSheets::com_qz_tarvik_endSheet(mainWindow(), sheetWindow_);
    resizeMainWindow(defaultWindowSize_, true);
    sheetWindow_ = nullptr;
}

// One overlay at a time: the present one is taken off first, and a null view therefore does no
// more than that. No margins are added, because the overlay covers the whole content area.
void TVKAppDelegatePlus::displayOverlayView(QWidget *view) {
    if (overlayView_)
        hideOverlay();
    if (!view)
        return;
    // Without the guard: the window follows only while some caller has it open.
    resizeMainWindow(targetSizeForSheet(defaultWindowSize_, QSizeF(view->size()), 0, 0), false);
    QWidget *content = mainWindow()->centralWidget();
    overlayView_ = view;
    // Giving a widget a new parent hides it, which is why it is shown explicitly at the end;
    // raising it then puts it above the window's other content.
    view->setParent(content);
    // Pinning all four edges makes the overlay follow the content area when the window changes
    // size.
    TVKViewExtensions::com_qz_tarvik_addConstraints(
        content, {TVKLayoutConstraint::make(view, Attr::Left, content, Attr::Left),
                  TVKLayoutConstraint::make(view, Attr::Right, content, Attr::Right),
                  TVKLayoutConstraint::make(view, Attr::Top, content, Attr::Top),
                  TVKLayoutConstraint::make(view, Attr::Bottom, content, Attr::Bottom)});
    view->show();
    view->raise();
}

// The view is not deleted. It is left hidden and without a parent, so the main window no longer
// owns it.
void TVKAppDelegatePlus::hideOverlay() {
    if (!overlayView_)
        return;
    QWidget *view = overlayView_;
    view->hide();
    view->setParent(nullptr); // its constraints leave with it
    resizeMainWindow(defaultWindowSize_, false);
    overlayView_ = nullptr;
}

// The resource file is the key: asking for the same one again finds its existing controller, with
// the title and anchor window refreshed each time. An empty name shows nothing.
void TVKAppDelegatePlus::displayInfoWindowWithTitle(const QString &title, const QString &resourceFile, QObject *sender) {
    if (resourceFile.isEmpty())
        return;
    TVKInfoWindowController *controller = infoWindows_.value(resourceFile);
    if (!controller) {
        controller = new TVKInfoWindowController(resourceFile);
        infoWindows_.insert(resourceFile, controller);
    }
    controller->setAnchorWindow(mainWindow());
    controller->setWindowTitle(title);
    controller->showWindow(sender);
}

// Shows a text in a window of its own and returns the key under which closeInfoWindow and
// notifyCompletionForInfoWindow find it. The key is the text without markup, so two texts that
// differ in markup alone share a window.
std::optional<QString> TVKAppDelegatePlus::displayInfoWindowWithTitle(const QString &title, const QString &informativeText,
                                                                      const QSizeF &initialSize,
                                                                      std::function<void()> completionHandler) {
    const QString key = TVKInfoWindowController::plainTextOf(informativeText);
    // With nothing to show, the handler is called at once, so a caller waiting for completion
    // still goes on.
    if (key.isEmpty()) {
        if (completionHandler)
            completionHandler();
        return std::nullopt;
    }
    TVKInfoWindowController *controller = infoWindows_.value(key);
    if (!controller) {
        // The controller may report its closing when the delegate is already gone; the guarded
        // pointer turns that into a no-op.
        QPointer<TVKAppDelegatePlus> self = this;
        controller = new TVKInfoWindowController(informativeText, [self, key] {
            if (!self)
                return;
            // Taken out of the table at once, so a new request for the same text builds a new
            // controller. The deletion is deferred because the call comes from the controller
            // itself.
            if (TVKInfoWindowController *closed = self->infoWindows_.take(key))
                closed->deleteLater();
        });
        controller->setWindowTitle(title);
        infoWindows_.insert(key, controller);
        // Applies to a new window alone, and only when both dimensions are positive. The window
        // grows or shrinks around its centre: 400 x 300 at (100, 100) with a wish for 600 x 500
        // becomes 600 x 500 at (0, 0).
        if (!initialSize.isEmpty()) {
            QWidget *w = controller->window();
            const QRectF frame = w->geometry();
            const double dw = frame.width() - initialSize.width(), dh = frame.height() - initialSize.height();
            w->setGeometry(frame.adjusted(dw / 2, dh / 2, -dw / 2, -dh / 2).toRect());
        }
    }
    // For a window that is already open this replaces the earlier handler, while its title and
    // size stay as they were.
    controller->setCompletionHandler(std::move(completionHandler));
    controller->showWindow(this);
    return key;
}

// Takes either kind of key, a resource file or the text key returned above; an unknown key does
// nothing.
void TVKAppDelegatePlus::closeInfoWindow(const QString &resourceFile) {
    if (TVKInfoWindowController *controller = infoWindows_.value(resourceFile))
        controller->closeInfoWindow();
}

// Removes the handler without calling it and leaves the window open, so closing it later no longer
// reports to the caller.
void TVKAppDelegatePlus::notifyCompletionForInfoWindow(const QString &key) {
    if (TVKInfoWindowController *controller = infoWindows_.value(key))
        controller->setCompletionHandler(nullptr);
}

} // namespace pravon
