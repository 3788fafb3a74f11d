#include "app/shell/TVKAppDelegate.h"

#include "base/core/TVKUserManagement.h"
#include "base/images/TVKImageNamed.h"
#include "base/core/TVKLocalized.h"
#include "base/core/TVKPlatformProfile.h"
#include "base/logging/TVKShellLogging.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "platform/elevation/PakrunElevation.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QThread>
#include <QShortcut>
#include <QUrl>
#include <optional>

namespace pravon {

namespace {
TVKAppDelegate *sharedDelegate = nullptr;
} // namespace

TVKAppDelegate::TVKAppDelegate(TVKAppTerminationManager *terminationManager, QObject *parent)
    : QObject(parent),
      terminationManager_(terminationManager ? terminationManager : &TVKAppTerminationManager::sharedTerminationManager()) {
    sharedDelegate = this;
    rootController_ = std::make_unique<TVKNavigationController>(terminationManager_);
    rootController_->setHost(this);
    quitHandler_ = [] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); };
    urlOpener_ = DesktopURLOpener::function();
    connectMenuActions();
}

TVKAppDelegate::~TVKAppDelegate() {
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
    delete busyAlert_.data();
    delete failureAlert_.data();
    releaseScreens();
}

void TVKAppDelegate::releaseScreens() {
    rootController_.reset();
    // The stack hands its screens to the event loop for deletion, and the program's loop has
    // ended by the time the delegate goes: the screens are deleted here, so that what they end
    // as they go (the discovery the prepare-printer screen owns, say) ends before the program does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TVKAppDelegate *TVKAppDelegate::sharedAppDelegate() { return sharedDelegate; }

QString TVKAppDelegate::localizedApplicationName() {
    if (const QString name = QGuiApplication::applicationDisplayName(); !name.isEmpty())
        return name;
    const Bundle &bundle = Bundle::mainBundle();
    for (const QString &key : {Bundle::DisplayNameKey, Bundle::NameKey})
        if (const QString value = bundle.infoValue(key).toString(); !value.isEmpty())
            return value;
    return localized(QStringLiteral("QZ Airvane"));
}

QIcon TVKAppDelegate::applicationIcon() {
    return sharedDelegate ? sharedDelegate->appIcon() : QIcon();
}

QString TVKAppDelegate::localizeMenuTitle(const QString &title, const QString &applicationName) {
    const QString translated = Bundle::mainBundle().localizedString(title, {}, QStringLiteral("MainMenu"));
    if (translated.contains(QLatin1String("%@")))
        return TVKObjCFormat(translated, {applicationName});
    return translated;
}

void TVKAppDelegate::localizeApplicationMenu(QMenu *menu, const QString &applicationName) {
    if (!menu)
        return;
    menu->setTitle(localizeMenuTitle(menu->title(), applicationName));
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        if (QMenu *submenu = item->menu())
            localizeApplicationMenu(submenu, applicationName); // the submenu's title is the item's text
        else
            item->setText(localizeMenuTitle(item->text(), applicationName));
    }
}

void TVKAppDelegate::localizeApplicationMenu(QMenuBar *menuBar, const QString &applicationName) {
    if (!menuBar)
        return;
    for (QAction *item : menuBar->actions()) {
        if (QMenu *submenu = item->menu())
            localizeApplicationMenu(submenu, applicationName);
        else
            item->setText(localizeMenuTitle(item->text(), applicationName));
    }
}

QString TVKAppDelegate::titleWithMnemonic(const QString &title, QSet<QChar> &taken) {
    QString escaped = title;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    // Word starts first, then any letter or digit.
    for (const bool wordStartsOnly : {true, false}) {
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            const QChar c = escaped.at(i);
            if (!c.isLetterOrNumber() || taken.contains(c.toLower()))
                continue;
            if (wordStartsOnly && i > 0 && escaped.at(i - 1).isLetterOrNumber())
                continue;
            taken.insert(c.toLower());
            return escaped.left(i) + QLatin1Char('&') + escaped.mid(i);
        }
    }
    return escaped;
}

namespace {
// The mnemonic a title already carries ("&" before a character other than "&"), lower case.
std::optional<QChar> existingMnemonic(const QString &title) {
    for (qsizetype i = 0; i + 1 < title.size(); ++i) {
        if (title.at(i) != QLatin1Char('&'))
            continue;
        if (title.at(i + 1) != QLatin1Char('&'))
            return title.at(i + 1).toLower();
        ++i; // "&&" is a literal "&"
    }
    return std::nullopt;
}

void assignMnemonics(const QList<QAction *> &actions) {
    QSet<QChar> taken;
    for (QAction *a : actions)
        if (const auto m = existingMnemonic(a->menu() ? a->menu()->title() : a->text()))
            taken.insert(*m);
    for (QAction *a : actions) {
        if (a->isSeparator())
            continue;
        if (QMenu *menu = a->menu()) {
            if (!existingMnemonic(menu->title()))
                menu->setTitle(TVKAppDelegate::titleWithMnemonic(menu->title(), taken));
            TVKAppDelegate::assignMenuMnemonics(menu);
        } else if (!existingMnemonic(a->text())) {
            a->setText(TVKAppDelegate::titleWithMnemonic(a->text(), taken));
        }
    }
}
} // namespace

void TVKAppDelegate::assignMenuMnemonics(QMenuBar *menuBar) {
    if (menuBar)
        assignMnemonics(menuBar->actions());
}

void TVKAppDelegate::assignMenuMnemonics(QMenu *menu) {
    if (menu)
        assignMnemonics(menu->actions());
}

bool TVKAppDelegate::isApplicationMoved() const {
    const QFileInfo info(appBundlePath_);
    return !info.exists() || !info.isDir();
}

void TVKAppDelegate::connectMenuActions() {
    TVKMainWindow *window = mainWindow();
    auto action = [window](const char *name) { return window->findChild<QAction *>(QString::fromLatin1(name)); };
    if (QAction *quit = action("actionQuit"))
        connect(quit, &QAction::triggered, this, [this] {
            TVKShellLog(LogLevel::Info, QStringLiteral("[Application] - Quit requested by the Quit command"));
            requestApplicationTermination();
        });
    if (QAction *about = action("actionAbout"))
        connect(about, &QAction::triggered, this, &TVKAppDelegate::displayAboutPane);
    if (QAction *help = action("actionWirelessPrintCenter"))
        connect(help, &QAction::triggered, this, &TVKAppDelegate::openWirelessPrintCenter);
}

void TVKAppDelegate::terminate() {
    if (!terminationInProgress_)
        requestApplicationTermination();
}

void TVKAppDelegate::displayAboutPane() {
    if (aboutBox_) {
        aboutBox_->raise();
        aboutBox_->activateWindow();
        return;
    }
    const Bundle &bundle = Bundle::mainBundle();
    auto *about = new QMessageBox(mainWindow());
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setObjectName(QStringLiteral("aboutBox"));
    about->setWindowTitle(localized(QStringLiteral("About %@"), localizedApplicationName()));
    QString version = bundle.shortVersion();
    if (const QString build = bundle.infoValue(Bundle::VersionKey).toString(); !build.isEmpty() && build != version)
        version = localized(QStringLiteral("%@ (%@)"), version, build);
    QString text = QStringLiteral("<p style=\"font-size:x-large\"><b>%1</b></p><p>%2</p>")
                       .arg(localizedApplicationName().toHtmlEscaped(),
                            localized(QStringLiteral("Version %@"), version).toHtmlEscaped());
    if (const QString copyright = bundle.infoValue(Bundle::CopyrightKey).toString(); !copyright.isEmpty())
        text += QStringLiteral("<p>%1</p>").arg(copyright.toHtmlEscaped());
    about->setTextFormat(Qt::RichText);
    about->setText(text);
    if (!appIcon_.isNull())
        about->setIconPixmap(appIcon_.pixmap(128, 128));
    about->setStandardButtons(QMessageBox::Ok);
    // Wide enough to read the lines without wrapping every few words.
    about->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 260px; }"));
    aboutBox_ = about;
    about->show();
}

QString TVKAppDelegate::makerWebHost() {
    const QString host = UserDefaults::standard().stringForKey(QStringLiteral("MakerWebHost"));
    return host.isEmpty() ? QStringLiteral("www.qz.com") : host;
}

void TVKAppDelegate::openWirelessPrintCenter() {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(makerWebHost());
    url.setPath(QStringLiteral("/go/wirelessprinting"));
    auto failed = [self = QPointer<TVKAppDelegate>(this), url](const QString &reason) {
        TVKShellLog(LogLevel::Error,
                    QStringLiteral("[AppDelegate] - Could not open %1: %2").arg(url.toDisplayString(), reason));
        if (self)
            self->presentFailureAlert(
                localized(QStringLiteral("The Wireless Printing Center could not be opened.")),
                localized(QStringLiteral("No web browser could be started to open %@. You can open the "
                                         "page with a web browser of your choice."),
                          url.toDisplayString()));
    };
    if (urlOpener_)
        urlOpener_(url, failed);
    else
        failed(QStringLiteral("nothing opens web pages"));
}

void TVKAppDelegate::presentFailureAlert(const QString &message, const QString &information) {
    if (failureAlert_)
        return; // already telling
    failureAlert_ =
        presentAlert(mainWindow(), TVKAlertContent{message, information, {localized(QStringLiteral("OK"))}});
}

QString TVKAppDelegate::startupLogMessage() const {
    const Bundle &bundle = Bundle::mainBundle();
    const TVKOperatingSystemVersion profile = TVKPlatformProfile::operatingSystemVersion();
    UserDefaults &defaults = UserDefaults::standard();
    auto shown = [](const QString &value) { return value.isEmpty() ? QStringLiteral("(none)") : value; };
    return QStringLiteral("[AppDelegate] - %1 %2 (%3) started; platform profile %4.%5.%6; settings: LogLevel %7, "
                          "LogFileName %8 (log file %9), MakerWebHost %10, AdministratorGroup %11")
        .arg(localizedApplicationName(), shown(bundle.shortVersion()),
             shown(bundle.infoValue(Bundle::VersionKey).toString()))
        .arg(profile.majorVersion)
        .arg(profile.minorVersion)
        .arg(profile.patchVersion)
        .arg(defaults.integerForKey(QStringLiteral("LogLevel")))
        .arg(shown(defaults.stringForKey(QStringLiteral("LogFileName"))), shown(TVKShellLogging::logFilePath()),
             makerWebHost(), TVKUserManagement::administratorGroupName());
}

void TVKAppDelegate::applicationDidFinishLaunching() {
    // B1, B2
    appBundlePath_ = Bundle::mainBundle().bundlePath();
    const QImage icon = TVKImageNamed(QStringLiteral("AppIcon"));
    appIcon_ = icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon));
    TVKAlert::setApplicationIcon(appIcon_);
    if (!appIcon_.isNull())
        QApplication::setWindowIcon(appIcon_);
    // B3, with keyboard access to the menus: mnemonics, and F10 to open the first menu.
    localizeApplicationMenu(rootController_->mainMenu(), localizedApplicationName());
    assignMenuMnemonics(rootController_->mainMenu());
    if (!menuKeyShortcut_) {
        menuKeyShortcut_ = new QShortcut(QKeySequence(Qt::Key_F10), mainWindow());
        connect(menuKeyShortcut_, &QShortcut::activated, this, [this] {
            QMenuBar *bar = rootController_->mainMenu();
            if (const QList<QAction *> menus = bar->actions(); !menus.isEmpty())
                bar->setActiveAction(menus.first());
        });
    }
    // B4
    TVKShellLogging::registerDefaults();
    TVKShellLog(LogLevel::Info, startupLogMessage());
    if (PakrunElevation::isDemoRun())
        TVKShellLog(LogLevel::Info, QStringLiteral("[AppDelegate] - A demo run: Pakrun starts with this program's "
                                                   "rights and settings, never through pkexec"));
    // B5
    TVKMainWindow *window = mainWindow();
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    // B6
    initializeSetupStage();
    // B7: the busy alert goes away as soon as termination is possible again.
    connect(terminationManager_, &TVKAppTerminationManager::canTerminateChanged, this,
            &TVKAppDelegate::terminationManagerCanTerminateDidChange);
    terminationManagerCanTerminateDidChange();
}

void TVKAppDelegate::terminationManagerCanTerminateDidChange() {
    if (terminationManager_->canTerminate())
        dismissBusyAlert();
}

// Every way of quitting ends here, and each outcome is logged: the log tells a refused quit from
// one that went through.
TVKAppDelegate::TerminateReply TVKAppDelegate::applicationShouldTerminate() {
    if (terminationInProgress_) {
        TVKShellLog(LogLevel::Info, QStringLiteral("[Application] - Quit already in progress"));
        return TerminateLater;
    }
    if (!terminationManager_->canTerminate()) {
        TVKShellLog(
            LogLevel::Info,
            QStringLiteral("[Application] - Quit refused: %1")
                .arg(terminationManager_->localizedTerminationDenialDescription().value_or(QString())));
        presentBusyAlert();
        return TerminateCancel;
    }
    if (terminationManager_->isConfirmationForAppQuitRequired()) {
        TVKShellLog(LogLevel::Info, QStringLiteral("[Application] - Quit waits for the user's confirmation"));
        terminationManager_->presentConfirmationDialogForApplicationQuit();
        return TerminateCancel;
    }
    TVKShellLog(LogLevel::Info, QStringLiteral("[Application] - Quitting"));
    terminationInProgress_ = true;
    emit terminationInProgressChanged(true);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (auto *main = qobject_cast<TVKMainWindow *>(w))
            main->closeWindow();
        else
            w->close();
    }
    if (rootController_)
        rootController_->mainMenu()->clear();
    QPointer<TVKAppDelegate> self = this;
    terminationManager_->terminateWithCompletion([self] {
        auto reply = [self] {
            if (self)
                self->replyToApplicationShouldTerminate(true);
        };
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            reply();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), reply, Qt::QueuedConnection);
    });
    return TerminateLater;
}

void TVKAppDelegate::requestApplicationTermination() {
    switch (applicationShouldTerminate()) {
    case TerminateNow:
        finishTermination();
        break;
    case TerminateLater:
    case TerminateCancel:
        break;
    }
}

void TVKAppDelegate::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (shouldTerminate)
        finishTermination();
}

void TVKAppDelegate::finishTermination() {
    if (quitFinished_)
        return;
    quitFinished_ = true;
    applicationWillTerminate();
    NotificationCenter::defaultCenter().post(WillTerminateNotification, static_cast<const TVKAppDelegate *>(this));
    if (quitHandler_)
        quitHandler_();
}

void TVKAppDelegate::presentBusyAlert() {
    if (busyAlert_)
        return;
    // The busy task's own description, shown as plain text.
    auto shown = std::make_shared<QPointer<TVKAlert>>();
    *shown = presentAlert(
        mainWindow(),
        TVKAlertContent{localized(QStringLiteral("%@ is busy"), localizedApplicationName()),
                        terminationManager_->localizedTerminationDenialDescription().value_or(QString()),
                        {localized(QStringLiteral("OK"))}},
        [this, shown](qint64) {
            if (busyAlert_ == *shown)
                busyAlert_ = nullptr;
        });
    busyAlert_ = *shown;
}

void TVKAppDelegate::dismissBusyAlert() {
    if (!busyAlert_)
        return;
    TVKAlert *alert = busyAlert_;
    busyAlert_ = nullptr;
    alert->com_qz_tarvik_closeSheetInWindow(mainWindow());
    alert->deleteLater();
}

} // namespace pravon
