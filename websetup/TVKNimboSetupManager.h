// The web-setup manager of one device: loads the setup-sequence plug-in, fills the device's task
// host (model, serial number, the per-model country setting; whether it scans, from its scanner
// service over DNS-SD) and starts the plug-in's setup session for the device's URIs. It owns what
// the later stages of that device share: the task host, the setup session, the web setup's
// software task, the local setup task (decided once), the facts later screens record (software
// installed, the queue's URL and name, local setup completed) and the components known to be
// loaded in this process. It tells which screen follows a local stage (as a value the screens
// turn into a screen), whether a listed component set brings newer essential software, and shuts
// its session and local task down on request.
//
// Device URIs are text, as the plug-ins take them: the printer's URI in its fully encoded form,
// then the alternate Vesk URI exactly as discovery wrote it (an IPP-over-USB device's names its
// DNS-SD service instance, spaces percent-encoded, which no URL host can hold). The queue URL a
// later screen records becomes a device URI in its fully encoded form.
//
// Threads: the main thread (the scanner service resolves on the main run loop). Made with
// make_shared: the blocks it hands out hold it weakly. Owns: the plug-in's loader and session,
// the task host (shared with the local task and the plug-ins), the software task, the local task,
// the scanner-service resolve and the PPD fetch.
#pragma once

#include "platform/dnssd/NetService.h"
#include "software/components/TVKSoftwareComponent.h"
#include "websetup/TVKWebSetupEnvironment.h"
#include "websetup/plugins/IKytoSetupSequencePlugIn.h"

#include <QList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pravon {

class ITVKPrinter;
class ITVKPPDsFetcher;
class TVKLocalSetupTask;
class TVKPlugInLoader;
class TVKSetupTaskHost;

// What follows when a local stage of the setup ends.
struct TVKSetupCompletionStep {
    enum class Kind {
        // The finish screen, with the fields below.
        Finish,
        // A new web-setup screen (without the components check) whose startup runs
        // `startupBlock`, which finishes the web setup's software task; it then resolves the
        // next online task.
        NextOnlineTask,
    };
    Kind kind = Kind::Finish;
    bool setupIsComplete = false;
    bool softwareIsInstalled = false;
    // The device counts as task-capable, so the finish screen does not launch the utility.
    bool launchUtility = false;
    QList<QUrl> URLsToOpen;
    // For the finish screen's updatePrinterURL:queueName:: the queue's device URI as the print
    // server gives it (a DNS-SD URI's host may hold percent-encoded spaces and UTF-8, which no
    // URL host can), so it is carried as text.
    std::optional<QString> printerURL;
    QString queueName;
    std::function<void()> startupBlock;
};

class TVKNimboSetupManager : public std::enable_shared_from_this<TVKNimboSetupManager>,
                             private INetServiceDelegate {
public:
    // Device attributes the manager writes and reads, and the one host attribute.
    static inline const QString DeviceModelAttribute = QStringLiteral("NimboDeviceModel");
    static inline const QString SerialNumberAttribute = QStringLiteral("KytoDeviceSerialNumber");
    static inline const QString SuppressCountryAndLanguageSetupAttribute =
        QStringLiteral("SuppressCountryAndLangaugeSetup");
    static inline const QString SupportsScanningAttribute = QStringLiteral("KytoSupportsScanning");
    static inline const QString RequestedSetupCommandsAttribute =
        QStringLiteral("NimboRequestedSetupCommands");
    static inline const QString HostPostalCodeAttribute = QStringLiteral("KytoHostPostalCode");
    static inline const QStringList LocalTaskAsyncDeviceAttributes = {
        QStringLiteral("postalCode"), QStringLiteral("devicePurpose"), QStringLiteral("numberOfEmployeesMin"),
        QStringLiteral("numberOfEmployeesMax")};
    static inline const QString ScannerServiceType = QStringLiteral("_scanner._tcp.");
    static inline const QString ScannerServiceDomain = QStringLiteral("local.");

    // A manager for the device, or null: no printer URI, no setup-sequence plug-in (missing or
    // refused), or a plug-in that does not serve the device.
    static std::shared_ptr<TVKNimboSetupManager>
    setupManagerWithPrinter(const std::shared_ptr<ITVKPrinter> &printer,
                            const TVKWebSetupEnvironment &environment);
    // A new task host from the environment (a bare one when it makes none).
    static std::shared_ptr<TVKSetupTaskHost> makeTaskHost(const TVKWebSetupEnvironment &environment);
    // Stores its arguments only. The loader keeps the plug-in that made the session.
    TVKNimboSetupManager(std::shared_ptr<ITVKPrinter> printer, std::unique_ptr<INimboSetupSession> session,
                         std::shared_ptr<TVKSetupTaskHost> host, QStringList deviceURLs,
                         TVKWebSetupEnvironment environment,
                         std::unique_ptr<TVKPlugInLoader> loader = nullptr);
    ~TVKNimboSetupManager() override;
    TVKNimboSetupManager(const TVKNimboSetupManager &) = delete;
    TVKNimboSetupManager &operator=(const TVKNimboSetupManager &) = delete;

    // The scanner-service check: only for a device found over DNS-SD that does not scan, and one
    // check at a time; a resolved "_scanner._tcp." service of the device's name sets
    // "KytoSupportsScanning" for every device URI.
    void startResolveAdditionalDeviceCapabilities();
    void cancelResolveAdditionalDeviceCapabilities();
    bool isResolvingAdditionalDeviceCapabilities() const { return scanCapabilitiesService_ != nullptr; }

    // The web setup's software task runs without a view while the software screens work; a new
    // start cancels the one before.
    void startSetupDeviceSoftware(std::unique_ptr<IKytoTaskController> taskController);
    void cancelSetupDeviceSoftware();
    void completeSetupDeviceSoftware();
    bool isSetupSoftwareStarted() const { return setupSoftwareStarted_; }
    IKytoTaskController *setupSoftwareTaskController() const { return setupSoftwareTaskController_.get(); }

    void skipOnlineSetup(bool offline);
    // The element count of the first non-empty "NimboRequestedSetupCommands" list over the
    // session's URIs; 0 when there is none.
    unsigned completedNimboTasksCount() const;

    TVKSetupCompletionStep makeControllerForSetupCompletion() {
        return makeControllerForSetupCompletion(true);
    }
    TVKSetupCompletionStep makeControllerForSetupCompletionWithoutDeviceQueue() {
        return makeControllerForSetupCompletion(false);
    }
    TVKSetupCompletionStep makeControllerForSetupCompletion(bool setupComplete);
    // The queue made for the device: its device URI (text, unchanged) and its name.
    void updatePrinterURL(const std::optional<QString> &deviceURI, const QString &queueName);
    // Starts the check whether the maker's utility serves the device (a PPD of the device names
    // it); returns at once.
    void completeSoftwareInstallation();
    std::optional<bool> isQZUtilitySupported() const { return QZUtilityIsSupported_; }

    // Decided on the first request (only once the maker's software is installed), then
    // remembered: the task, or null for the rest of the manager's life.
    std::shared_ptr<TVKLocalSetupTask> localSetupTask();
    std::shared_ptr<TVKLocalSetupTask>
    makeLocalSetupTaskWithDeviceURIs(const QStringList &deviceURIs,
                                     const std::shared_ptr<TVKSetupTaskHost> &host,
                                     bool deviceIsKytoCapable) const;
    bool isPrinterKytoCapable() const { return true; }

    void addInstalledComponents(const QList<TVKSoftwareComponent> &components);
    void markInstalledComponentsAsLoaded();
    // The software this process installed or found installed for the devices it set up.
    static QList<TVKSoftwareComponent> &loadedComponents();
    static bool areEssentialComponentsLoaded();
    static bool isEssentialSoftwareUpdatedWithComponents(const QList<TVKSoftwareComponent> &components);

    void shutDown();
    // The block runs once the local task and the session have both finished shutting down.
    void waitForShuttingDownWithCompletion(std::function<void()> completion);
    void handleShutdownCompletion();

    const std::shared_ptr<ITVKPrinter> &printer() const { return printer_; }
    INimboSetupSession *setupSession() const { return setupSession_.get(); }
    const std::shared_ptr<TVKSetupTaskHost> &taskHost() const { return taskHost_; }
    const QStringList &deviceURLs() const { return deviceURLs_; }
    bool localSetupCompleted() const { return localSetupCompleted_; }
    void setLocalSetupCompleted(bool completed) { localSetupCompleted_ = completed; }
    bool isQZSoftwareInstalled() const { return QZSoftwareInstalled_; }
    void setQZSoftwareInstalled(bool installed) { QZSoftwareInstalled_ = installed; }
    const QList<TVKSoftwareComponent> &installedComponents() const { return installedComponents_; }
    void setInstalledComponents(const QList<TVKSoftwareComponent> &components) {
        installedComponents_ = components;
    }
    const std::optional<QString> &updatedPrinterURL() const { return updatedPrinterURL_; }
    const QString &printerQueueName() const { return printerQueueName_; }

    // The utility's path in a PPD that names the maker's utility.
    static QString QZUtilityPath();

private:
    void netServiceDidResolveAddress(NetService &service) override;
    void netServiceDidNotResolve(NetService &service, const QVariantMap &errorDict) override;
    void PPDsFetched(const std::optional<QList<QByteArray>> &PPDs);

    std::shared_ptr<ITVKPrinter> printer_;
    TVKWebSetupEnvironment environment_;
    std::unique_ptr<TVKPlugInLoader> loader_;
    std::shared_ptr<TVKSetupTaskHost> taskHost_;
    QStringList deviceURLs_;
    std::unique_ptr<INimboSetupSession> setupSession_;

    bool localSetupCompleted_ = false;
    bool QZSoftwareInstalled_ = false;
    bool setupSoftwareStarted_ = false;
    // Unset: not decided; null: decided, none.
    std::optional<std::shared_ptr<TVKLocalSetupTask>> localSetupTask_;
    QList<TVKSoftwareComponent> installedComponents_;
    std::unique_ptr<IKytoTaskController> setupSoftwareTaskController_;
    std::optional<QString> updatedPrinterURL_;
    QString printerQueueName_;
    std::vector<std::function<void()>> shutdownCompletionHandlers_;
    std::shared_ptr<ITVKPPDsFetcher> PPDsFetcher_;
    std::optional<bool> QZUtilityIsSupported_;
    std::shared_ptr<NetService> scanCapabilitiesService_;
};

} // namespace pravon
