#include "app/shell/TVKAppDelegate.h"

#include "app/shell/TVKScreenViewControllerFactory.h"
#include "base/core/TVKImageNamed.h"
#include "base/core/TVKObjCFormat.h"
#include "base/logging/TVKShellLogging.h"
#include "navigation/TVKAppTerminationManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QThread>
#include <QUrl>

namespace pravon {

namespace {
TVKAppDelegate *sharedDelegate = nullptr;
QString localized(const QString &key) { return Bundle::mainBundle().localizedString(key); }
} // namespace

TVKAppDelegate::TVKAppDelegate(TVKAppTerminationManager *terminationManager, QObject *parent)
    : QObject(parent),
      terminationManager_(terminationManager ? terminationManager : &TVKAppTerminationManager::sharedTerminationManager()) {
    sharedDelegate = this;
    rootController_ = std::make_unique<TVKNavigationController>(terminationManager_);
    rootController_->setHost(this);
    quitHandler_ = [] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); };
    connectMenuActions();
}

TVKAppDelegate::~TVKAppDelegate() {
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
    delete busyAlert_.data();
    rootController_.reset();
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

bool TVKAppDelegate::isApplicationMoved() const {
    const QFileInfo info(appBundlePath_);
    return !info.exists() || !info.isDir();
}

void TVKAppDelegate::connectMenuActions() {
    TVKMainWindow *window = mainWindow();
    auto action = [window](const char *name) { return window->findChild<QAction *>(QString::fromLatin1(name)); };
    if (QAction *quit = action("actionQuit"))
        connect(quit, &QAction::triggered, this, &TVKAppDelegate::requestApplicationTermination);
    if (QAction *about = action("actionAbout"))
        connect(about, &QAction::triggered, this, &TVKAppDelegate::displayAboutPane);
    if (QAction *help = action("actionWirelessPrintCenter"))
        connect(help, &QAction::triggered, this, &TVKAppDelegate::openWirelessPrintCenter);
}

void TVKAppDelegate::terminate() {
    if (!terminationInProgress_)
        requestApplicationTermination();
}

void TVKAppDelegate::initializeSetupStage() {
    rootController_->pushChildController(TVKScreenViewControllerFactory::smartSetupController(setupSession()), false);
}

void TVKAppDelegate::displayAboutPane() {
    auto *about = new QMessageBox(mainWindow());
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowTitle(TVKObjCFormat(localized(QStringLiteral("About %@")), {localizedApplicationName()}));
    about->setText(QStringLiteral("<b>%1</b><br>%2").arg(localizedApplicationName().toHtmlEscaped(),
                                                          Bundle::mainBundle().shortVersion().toHtmlEscaped()));
    if (!appIcon_.isNull())
        about->setIconPixmap(appIcon_.pixmap(64, 64));
    about->show();
}

void TVKAppDelegate::openWirelessPrintCenter() {
    // The maker's web host is a setting.
    QString host = UserDefaults::standard().stringForKey(QStringLiteral("MakerWebHost"));
    if (host.isEmpty())
        host = QStringLiteral("www.qz.com");
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPath(QStringLiteral("/go/wirelessprinting"));
    QDesktopServices::openUrl(url);
}

void TVKAppDelegate::applicationDidFinishLaunching() {
    // B1, B2
    appBundlePath_ = Bundle::mainBundle().bundlePath();
    const QImage icon = TVKImageNamed(QStringLiteral("AppIcon"));
    appIcon_ = icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon));
    TVKAlert::setApplicationIcon(appIcon_);
    if (!appIcon_.isNull())
        QApplication::setWindowIcon(appIcon_);
    // B3
    localizeApplicationMenu(rootController_->mainMenu(), localizedApplicationName());
    // B4
    TVKShellLogging::registerDefaults();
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

TVKAppDelegate::TerminateReply TVKAppDelegate::applicationShouldTerminate() {
    if (terminationInProgress_)
        return TerminateLater;
    if (!terminationManager_->canTerminate()) {
        presentBusyAlert();
        return TerminateCancel;
    }
    if (terminationManager_->isConfirmationForAppQuitRequired()) {
        terminationManager_->presentConfirmationDialogForApplicationQuit();
        return TerminateCancel;
    }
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
    auto *alert = new TVKAlert(mainWindow());
    alert->setMessageText(TVKObjCFormat(localized(QStringLiteral("%@ is busy")), {localizedApplicationName()}));
    alert->setInformativeTextValue(terminationManager_->localizedTerminationDenialDescription().value_or(QString()));
    alert->addButtonWithTitle(localized(QStringLiteral("OK")));
    busyAlert_ = alert;
    alert->com_qz_tarvik_beginSheetModalForWindow(mainWindow(), [this, alert](qint64) {
        if (busyAlert_ == alert)
            busyAlert_ = nullptr;
        alert->deleteLater();
    });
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
