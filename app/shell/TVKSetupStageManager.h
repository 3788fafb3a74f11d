// Saving the setup stage and relaunching the program, and restoring the stage at launch.
//
// A restart request writes the stage (agreements accepted, the two usage-data consents and the
// device being set up, when its class can be archived) as a keyed archive, mode 0600, into the
// user's private temporary folder under a fresh UUID name, then starts a detached copy of the
// program's own executable with the argument "SessionDataPath:<archive path>". The running copy
// quits only once the new copy has started; when the archive cannot be written or the new copy
// cannot be started, it keeps running, deletes the archive and tells the user in an alert.
//
// At launch the stage is read from the "SessionDataPath:" argument, but only from a regular file
// directly inside the user's private temporary folder (any other path is neither read nor
// deleted); the file is deleted once read, whatever it held. The restore then stacks the welcome
// screen, the prepare-printer screen and the device-selection screen, and the screen for the
// restored device's further setup when the selection screen makes one.
//
// The consents saved and restored are the setup session's (the application keeps its usage
// tracker equal to them). Screens ask for the relaunch through their context.
//
// Threads: main thread; the new copy is started on a global queue and its outcome comes back to
// the main queue. Owns nothing but its hooks; the session, the navigation stack and the screens'
// context belong to the application.
#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKAppDelegatePlus;
class TVKNavigationController;
class TVKScreenContext;
class TVKSetupSession;

class TVKSetupStageManager : public QObject {
    Q_OBJECT
public:
    static inline const QString LicenseAcceptedKey = QStringLiteral("LicenseAccepted");
    static inline const QString AppUsageTrackingEnabledKey = QStringLiteral("AppUsageTrackingEnabled");
    static inline const QString DeviceUsageTrackingEnabledKey = QStringLiteral("DeviceUsageTrackingEnabled");
    static inline const QString SelectedDeviceKey = QStringLiteral("SelectedDevice");
    static inline const QString SessionDataPathPrefix = QStringLiteral("SessionDataPath:");

    // What the manager works with; applicationHooks() wires the application's own.
    struct Hooks {
        // The session saved and restored (none: nothing is saved of it, nothing restored).
        TVKSetupSession *session = nullptr;
        // The stack a restore fills, and the context its screens are made with (none: nothing
        // is stacked).
        TVKNavigationController *navigation = nullptr;
        const TVKScreenContext *screens = nullptr;
        // The program the relaunch starts (this program's executable unless set).
        QString program;
        // Starts the program detached with the arguments; false when it could not be started.
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        // Asks the application to quit (through its quit guard).
        std::function<void()> terminate;
        // Tells the user that the relaunch failed (message, informative text).
        std::function<void(const QString &message, const QString &information)> showAlert;
        // The folder the archive is written to and read from (the user's private temporary
        // folder unless set).
        std::function<Result<QString>()> temporaryFolder;
        // The process's arguments (QCoreApplication's unless set).
        std::function<QStringList()> arguments;
    };

    explicit TVKSetupStageManager(Hooks hooks, QObject *parent = nullptr);
    ~TVKSetupStageManager() override;

    // The application's session, navigation stack, screen context, quit and alert.
    static Hooks applicationHooks(TVKAppDelegatePlus *delegate);
    // Registers the printer classes that a stage may hold (network with their Bonjour and
    // WS-Discovery services, USB, typed address); called at start-up.
    static void registerArchivedClasses();

    bool isBusy() const { return busy_; }
    // Saves the stage and relaunches; ignored while a restart is running.
    void restartAppSavingStageForDevice(const std::shared_ptr<ITVKPrinter> &device);
    // Reads a saved stage and builds the initial navigation stack; once, at launch.
    void restoreSetupStage();
    // The outcome of starting the new copy: quits when it started, otherwise stays.
    void processRelaunchStatus(bool started);

    // The stage of the session with the device (left out when its class cannot be archived).
    QVariantMap setupStageDataForDevice(const std::shared_ptr<ITVKPrinter> &device) const;
    // The stage named by the arguments, or nullopt; the archive file is deleted once read.
    std::optional<QVariantMap> readArchivedStageData() const;
    // The archive of the last restart request (empty when none is pending).
    QString archivePath() const { return archivePath_; }

private:
    Result<QString> writeArchive(const QVariantMap &stage) const;
    void failRelaunch(const QString &reason);
    Result<QString> temporaryFolder() const;

    Hooks hooks_;
    bool busy_ = false;
    QString archivePath_;
};

} // namespace pravon
