#include "app/shell/TVKSetupStageManager.h"

#include "app/shell/TVKAppDelegatePlus.h"
#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/printer/ITVKPrinter.h"
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/UserFolders.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKScreenViewControllerFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QUuid>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

namespace {

// The printer classes a stage may hold at its top level.
KeyedUnarchiver::ClassSet archivedDeviceClasses() {
    return {TVKNetworkPrinter::ClassName, TVKUSBPrinter::ClassName, TVKNotPublishedPrinter::ClassName};
}

// The archive's bytes when `path` names a regular file (not a link) directly inside `folder`;
// nullopt for any other path. Opening without following links closes the gap between the check
// and the read.
std::optional<QByteArray> readStageFile(const QString &path, const QString &folder) {
    const QFileInfo info(path);
    if (!info.isAbsolute() || info.fileName().isEmpty() || info.fileName() == QLatin1String(".") ||
        info.fileName() == QLatin1String(".."))
        return std::nullopt;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString ownFolder = QFileInfo(folder).canonicalFilePath();
    if (parent.isEmpty() || parent != ownFolder)
        return std::nullopt;
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    const qsizetype limit = KeyedArchiveLimits::MaxArchiveSize + 1;
    char buffer[65536];
    while (data.size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return data;
}

} // namespace

TVKSetupStageManager::TVKSetupStageManager(Hooks hooks, QObject *parent) : QObject(parent), hooks_(std::move(hooks)) {
    if (hooks_.program.isEmpty())
        hooks_.program = QCoreApplication::applicationFilePath();
    if (!hooks_.startDetached)
        hooks_.startDetached = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    if (!hooks_.temporaryFolder)
        hooks_.temporaryFolder = [] { return UserFolders::temporaryFolder(); };
    if (!hooks_.arguments)
        hooks_.arguments = [] { return QCoreApplication::arguments(); };
}

TVKSetupStageManager::~TVKSetupStageManager() = default;

TVKSetupStageManager::Hooks TVKSetupStageManager::applicationHooks(TVKAppDelegatePlus *delegate) {
    Hooks hooks;
    hooks.session = delegate ? &delegate->setupSession() : nullptr;
    hooks.navigation = delegate ? delegate->rootController() : nullptr;
    hooks.screens = delegate ? &delegate->screenContext() : nullptr;
    QPointer<TVKAppDelegatePlus> weakDelegate = delegate;
    hooks.terminate = [weakDelegate] {
        if (weakDelegate)
            weakDelegate->terminate();
    };
    hooks.showAlert = [weakDelegate](const QString &message, const QString &information) {
        QWidget *window = weakDelegate ? weakDelegate->mainWindow() : nullptr;
        const TVKAlertContent content{message, information, {localized(QStringLiteral("OK"))}};
        if (window) {
            presentAlert(window, content);
            return;
        }
        // No window to hang from (the program is going): an alert of its own.
        auto *alert = new TVKAlert;
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setTextFormat(Qt::PlainText);
        alert->setMessageText(content.messageText);
        alert->setInformativeTextValue(content.informativeText);
        alert->addButtonWithTitle(content.buttons.constFirst());
        alert->open();
    };
    return hooks;
}

void TVKSetupStageManager::registerArchivedClasses() {
    TVKNetworkPrinter::registerCodingClasses();
    TVKUSBPrinter::registerCodingClasses();
    TVKNotPublishedPrinter::registerCodingClasses();
}

Result<QString> TVKSetupStageManager::temporaryFolder() const { return hooks_.temporaryFolder(); }

QVariantMap TVKSetupStageManager::setupStageDataForDevice(const std::shared_ptr<ITVKPrinter> &device) const {
    QVariantMap stage;
    stage.insert(LicenseAcceptedKey, hooks_.session && hooks_.session->isLicenseAccepted());
    stage.insert(AppUsageTrackingEnabledKey, hooks_.session && hooks_.session->isAppUsageTrackingEnabled());
    stage.insert(DeviceUsageTrackingEnabledKey, hooks_.session && hooks_.session->isDeviceUsageTrackingEnabled());
    if (auto coding = std::dynamic_pointer_cast<ICoding>(device);
        coding && archivedDeviceClasses().contains(coding->className()))
        stage.insert(SelectedDeviceKey, codingVariant(coding));
    return stage;
}

Result<QString> TVKSetupStageManager::writeArchive(const QVariantMap &stage) const {
    const Result<QByteArray> data = KeyedArchiver::archivedData(QVariant(stage));
    if (!data.ok())
        return data.error();
    const Result<QString> folder = temporaryFolder();
    if (!folder.ok())
        return folder.error();
    const QString path = QDir(folder.value()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QFile file(path);
    // A new file only, readable by its owner alone: the stage names the user's device.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return POSIXError::make(EIO, QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
    const bool written = file.write(data.value()) == data.value().size() && file.flush();
    const QString writeError = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return POSIXError::make(EIO, QStringLiteral("Cannot write %1: %2").arg(path, writeError));
    }
    return path;
}

void TVKSetupStageManager::restartAppSavingStageForDevice(const std::shared_ptr<ITVKPrinter> &device) {
    if (busy_)
        return;
    busy_ = true;
    const QVariantMap stage = setupStageDataForDevice(device);
    const Result<QString> written = writeArchive(stage);
    if (!written.ok()) {
        failRelaunch(QStringLiteral("the setup stage could not be saved: %1").arg(written.error().localizedDescription()));
        return;
    }
    archivePath_ = written.value();
    TVKLog(LogLevel::Info, "[TVKSetupStageManager] - Archiving the setup stage info to %@", archivePath_);

    const QString program = hooks_.program;
    const QStringList arguments{SessionDataPathPrefix + archivePath_};
    const auto start = hooks_.startDetached;
    QPointer<TVKSetupStageManager> self = this;
    DispatchQueue::global()->async([self, program, arguments, start] {
        const bool started = start(program, arguments);
        DispatchQueue::main()->async([self, started] {
            if (self)
                self->processRelaunchStatus(started);
        });
    });
}

void TVKSetupStageManager::processRelaunchStatus(bool started) {
    TVKLog(LogLevel::Info, "[TVKSetupStageManager] - The new instance opening status: %d", started ? 0 : 1);
    if (!started) {
        failRelaunch(QStringLiteral("the new copy of the program could not be started"));
        return;
    }
    busy_ = false;
    archivePath_.clear(); // the new copy owns it now
    if (hooks_.terminate)
        hooks_.terminate();
}

void TVKSetupStageManager::failRelaunch(const QString &reason) {
    TVKLog(LogLevel::Error, "[TVKSetupStageManager] - The program is not restarted: %@", reason);
    if (!archivePath_.isEmpty()) {
        QFile::remove(archivePath_);
        archivePath_.clear();
    }
    busy_ = false;
    if (hooks_.showAlert) {
        const QString name = QCoreApplication::applicationName();
        hooks_.showAlert(localized(QStringLiteral("%@ could not restart."), name),
                         localized(QStringLiteral("Quit %@ and open it again to continue the setup."), name));
    }
}

std::optional<QVariantMap> TVKSetupStageManager::readArchivedStageData() const {
    const QStringList arguments = hooks_.arguments();
    TVKLog(LogLevel::Info, "[TVKSetupStageManager] - Arguments: %@", arguments);
    QString path;
    bool found = false;
    for (const QString &argument : arguments)
        if (argument.startsWith(SessionDataPathPrefix)) {
            path = argument.mid(SessionDataPathPrefix.size());
            found = true;
            break;
        }
    if (!found || path.isEmpty())
        return std::nullopt;
    const Result<QString> folder = temporaryFolder();
    if (!folder.ok())
        return std::nullopt;
    const std::optional<QByteArray> data = readStageFile(path, folder.value());
    if (!data) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            TVKLog(LogLevel::Warning, "[TVKSetupStageManager] - Ignoring session data outside the temporary folder: %@", path);
        return std::nullopt;
    }
    TVKLog(LogLevel::Info, "[TVKSetupStageManager] - Reading session data at %@", path);
    QFile::remove(path);
    const Result<QVariant> root = KeyedUnarchiver::unarchivedObject(*data, archivedDeviceClasses());
    if (!root.ok() || root.value().typeId() != QMetaType::QVariantMap) {
        TVKLog(LogLevel::Warning, "[TVKSetupStageManager] - The session data cannot be decoded");
        return std::nullopt;
    }
    return root.value().toMap();
}

void TVKSetupStageManager::restoreSetupStage() {
    const std::optional<QVariantMap> stage = readArchivedStageData();
    TVKLog(LogLevel::Info, "Got the stage info: %@", stage ? QVariant(*stage) : QVariant());
    TVKSetupSession *session = hooks_.session;
    const bool accepted = stage && stage->value(LicenseAcceptedKey).toBool();
    std::shared_ptr<ITVKPrinter> device;
    if (accepted) {
        device = codingObjectCast<ITVKPrinter>(stage->value(SelectedDeviceKey));
        if (session) {
            session->setLicenseAccepted(true);
            session->setAppUsageTrackingEnabled(stage->value(AppUsageTrackingEnabledKey).toBool());
            session->setDeviceUsageTrackingEnabled(stage->value(DeviceUsageTrackingEnabledKey).toBool());
            if (device)
                session->setSelectedDevice(device);
        }
    }
    if (!hooks_.screens) {
        TVKLog(LogLevel::Info, "[TVKSetupStageManager] - No screens to restore");
        return;
    }
    const TVKScreenViewControllerFactory::RestoredScreens screens =
        TVKScreenViewControllerFactory::restoredScreens(*hooks_.screens, accepted, device);
    QStringList names;
    for (const auto &screen : screens.below)
        names.append(QString::fromLatin1(screen->metaObject()->className()).section(QStringLiteral("::"), -1));
    names.append(QString::fromLatin1(screens.top->metaObject()->className()).section(QStringLiteral("::"), -1));
    const std::shared_ptr<ITVKPrinter> selected = session ? session->selectedDevice() : nullptr;
    TVKLog(LogLevel::Info, "[TVKSetupStageManager] - Restored screens: %@; selected device: %@", names.join(QStringLiteral(", ")),
           selected ? selected->humanReadableName() : QStringLiteral("none"));
    if (!hooks_.navigation)
        return;
    hooks_.navigation->applyInitialControllersStack(screens.below);
    hooks_.navigation->pushChildController(screens.top, false);
}

} // namespace pravon
