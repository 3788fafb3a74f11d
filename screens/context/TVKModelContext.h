// The half of a screen's context that its model may use (Qt Core only): the setup session, the
// makers of the workers a model drives, the program's services a screen uses (the usage tracker,
// the network settings tracker, the device matching table, the print server's queue list, the
// utility launcher, the task store, the download cache, the idle-sleep inhibitor, the free-space
// probe, the user's settings, the background pool, the notice of quitting) and the relaunch. The
// application builds one context at start-up and hands it, with the view half
// (TVKScreenContext), to every screen; a screen passes this half to its model. Screens reach
// these only here, never through a service's own shared accessor.
//
// Nothing is made when the context is built: each worker is made by its maker when a model first
// asks for it, so that building the context costs nothing before the first window shows. The
// discovery manager, the connection managers, the processors and the package runner are new for each call
// (the caller owns them); the web-setup managers cache and the usage tracker are made once, on the first
// call, and shared.
//
// Parts are filled by the application (tests give their own); a part left empty makes nothing
// (null), and a relaunch without a part does nothing. Main thread only; owns the shared workers
// it made; the session belongs to the application.
#pragma once

#include "discovery/printer/TVKPrinterTypes.h"
#include "software/tools/TVKPackageSignatureRequirement.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class IFreeSpaceProbe;
class IIdleSleepInhibitor;
class ITVKNimboSetupManagersCache;
class ITVKProductConfigurationProbe;
class ITVKPrinter;
class ITVKUsageTracker;
class ITVKUtilityLauncher;
class TVKAdvancedSettingsManager;
class TVKDeviceConnectionManager;
class TVKDeviceDiscoveryManager;
class TVKDeviceQueueProcessor;
class TVKDorskComponentsInfoLoader;
class TVKICDeviceInfo;
class TVKInstallationPackageRunner;
class TVKNetworkPrintersManager;
class TVKNotPublishedPrinterSearcher;
class TVKSetupSession;
class TVKSoftwareDownloadCache;
class TVKUSBPrinter;
class TVKUSBPrinterConfigurationProcessor;
class TVKWirelessPrinter;
class TVKWirelessPrinterConfigurationProcessor;
class TVKWirelessSetupDevicePort;

class ITVKSoftwareComponent;
class TVKRemindersLoader;
class TVKRemindersManager;

class TVKModelContext {
public:
    struct Parts {
        std::function<std::shared_ptr<TVKDeviceDiscoveryManager>()> makeDiscoveryManager;
        // A browser of the network's printers (Bonjour and WS-Discovery), not started.
        std::function<std::shared_ptr<TVKNetworkPrintersManager>()> makeNetworkPrintersManager;
        // The search for a device at a typed address (a host name or an IP address), not started.
        std::function<std::shared_ptr<TVKNotPublishedPrinterSearcher>(const QString &address)> makeAddressSearcher;
        // What the selection screen's flow decision asks a device for its product configuration
        // with (over Vesk); the model that asked keeps it.
        std::function<std::shared_ptr<ITVKProductConfigurationProbe>()> makeProductConfigurationProbe;
        // The device queue processor of a device: the queue type, its scanner (may be null) and
        // the queues to remove before the new one is made.
        std::function<std::shared_ptr<TVKDeviceQueueProcessor>(
            std::shared_ptr<ITVKPrinter> device, TVKQueueType queueType, std::shared_ptr<TVKICDeviceInfo> scannerInfo,
            QStringList queuesToRemove)>
            makeQueueProcessor;
        // The connection manager of a device on the connect screen: the device, whether the
        // AirPrint driver is the wanted one, the scan support the setup reported (if any).
        std::function<std::shared_ptr<TVKDeviceConnectionManager>(std::shared_ptr<ITVKPrinter> device,
                                                                  bool useAirPrintDriver,
                                                                  std::optional<bool> scanSupportReported)>
            makeConnectionManager;
        // The scanner-queue manager of a device on the scan-test screen (it makes the device's
        // scanner queue on the print server).
        std::function<std::shared_ptr<TVKAdvancedSettingsManager>(std::shared_ptr<ITVKPrinter> device)>
            makeScannerQueueManager;
        // The port through which the wireless-setup proposal asks a USB device about Wi-Fi (its
        // Vesk service); null for a device without one.
        std::function<std::unique_ptr<TVKWirelessSetupDevicePort>(const std::shared_ptr<ITVKPrinter> &device)>
            makeWirelessSetupPort;
        // The configuration processors that move a device onto the user's Wi-Fi network.
        std::function<std::shared_ptr<TVKWirelessPrinterConfigurationProcessor>(std::shared_ptr<TVKWirelessPrinter>)>
            makeWirelessConfigurationProcessor;
        std::function<std::shared_ptr<TVKUSBPrinterConfigurationProcessor>(std::shared_ptr<TVKUSBPrinter>)>
            makeUSBConfigurationProcessor;
        // Pravon's side of Pakrun, configured for this program (pakrun beside it, its own signing
        // origin, the settings' trust anchors), a child of `parent`.
        std::function<TVKInstallationPackageRunner *(QObject *parent)> makePackageRunner;
        // Whether starting that runner's Pakrun asks the user for a password (a user who is not
        // root, through polkit); taken as yes without the part.
        std::function<bool()> installationAsksForPassword;
        // The listing of the maker's software for a model name (not started): the download
        // schemes the setup supports, the loading time limit in seconds (the listing's own when
        // none), the device.
        std::function<std::shared_ptr<TVKDorskComponentsInfoLoader>(
            const QString &modelName, const QStringList &fallbackURLSchemes, std::optional<double> loadingTimeout,
            const std::shared_ptr<ITVKPrinter> &device)>
            makeComponentsListing;
        // What a software installation uses of the system: the download cache (downloads and
        // the installations folder), the idle-sleep inhibitor and the free-space probe.
        std::function<TVKSoftwareDownloadCache *()> downloadCache;
        std::function<std::shared_ptr<IIdleSleepInhibitor>()> idleSleepInhibitor;
        std::function<std::shared_ptr<IFreeSpaceProbe>()> freeSpaceProbe;
        // Whose signature a downloaded package must carry (the program's own signing origin, the
        // settings' trust anchors): a package that fails it fails its source at the download.
        std::function<TVKPackageSignatureRequirement()> packageSignatureRequirement;
        // Made once, on first use.
        std::function<std::unique_ptr<ITVKNimboSetupManagersCache>()> makeSetupManagersCache;
        // The reminders loader of the recommended components (their content must be signed by
        // this program's own signing origin).
        std::function<std::shared_ptr<TVKRemindersLoader>(QList<std::shared_ptr<const ITVKSoftwareComponent>>)>
            makeRemindersLoader;
        std::function<ITVKUsageTracker &()> usageTracker;
        // Records the user's network settings for a usage error event (the event's name), as the
        // network settings tracker does.
        std::function<void(const QString &errorEvent)> trackNetworkSettings;
        // The per-model settings of the maker's devices ("DeviceExtendedInfo" of the device
        // matching table), keyed by model name.
        std::function<QVariantMap()> deviceExtendedInfo;
        // Drops the print server's queue list the program keeps, so that the next screen that
        // looks for a device's queues loads it again.
        std::function<void()> clearQueueList;
        // What finds the maker's utility and opens a launch URL with it (the finish screen's
        // hand-over).
        std::function<ITVKUtilityLauncher &()> utilityLauncher;
        // The user's task store, where reminders are saved; null when there is none. The store
        // may take long to answer: `whenRemindersManagerKnown` runs its block (on the main
        // thread) once `remindersManager` answers for good; without it the answer is known at once.
        std::function<std::shared_ptr<TVKRemindersManager>()> remindersManager;
        std::function<void(std::function<void()> ready)> whenRemindersManagerKnown;
        // Saves the setup stage with the device and starts a new copy of the program, which
        // comes back at this stage; this copy quits once the new one started.
        std::function<void(const std::shared_ptr<ITVKPrinter> &device)> relaunch;
        // The effective value of one of the user's settings (the stored one, else the registered
        // default; invalid when neither).
        std::function<QVariant(const QString &key)> setting;
        // Runs work on a thread of the program's background pool (work that waits on a server,
        // a device or a service, never on the main thread).
        std::function<void(std::function<void()> work)> runInBackground;
        // Calls `run` on the main thread when the program is about to quit, as long as
        // `receiver` lives.
        std::function<void(QObject *receiver, std::function<void()> run)> whenQuitting;
    };

    TVKModelContext(TVKSetupSession &session, Parts parts);
    ~TVKModelContext();
    TVKModelContext(const TVKModelContext &) = delete;
    TVKModelContext &operator=(const TVKModelContext &) = delete;

    TVKSetupSession &session() const { return session_; }

    std::shared_ptr<TVKDeviceDiscoveryManager> makeDiscoveryManager() const;
    std::shared_ptr<TVKNetworkPrintersManager> makeNetworkPrintersManager() const;
    // Null without a maker.
    std::shared_ptr<TVKNotPublishedPrinterSearcher> makeAddressSearcher(const QString &address) const;
    std::shared_ptr<ITVKProductConfigurationProbe> makeProductConfigurationProbe() const;
    std::shared_ptr<TVKDeviceQueueProcessor> makeQueueProcessor(std::shared_ptr<ITVKPrinter> device,
                                                                TVKQueueType queueType,
                                                                std::shared_ptr<TVKICDeviceInfo> scannerInfo,
                                                                QStringList queuesToRemove) const;
    std::shared_ptr<TVKDeviceConnectionManager>
    makeConnectionManager(std::shared_ptr<ITVKPrinter> device, bool useAirPrintDriver,
                          std::optional<bool> scanSupportReported) const;
    std::shared_ptr<TVKAdvancedSettingsManager> makeScannerQueueManager(std::shared_ptr<ITVKPrinter> device) const;
    // Empty without a part (the caller, which knows the port's class, calls it).
    const auto &wirelessSetupPortMaker() const { return parts_.makeWirelessSetupPort; }
    std::shared_ptr<TVKWirelessPrinterConfigurationProcessor>
    makeWirelessConfigurationProcessor(std::shared_ptr<TVKWirelessPrinter> printer) const;
    std::shared_ptr<TVKUSBPrinterConfigurationProcessor>
    makeUSBConfigurationProcessor(std::shared_ptr<TVKUSBPrinter> printer) const;
    TVKInstallationPackageRunner *makePackageRunner(QObject *parent) const;
    bool installationAsksForPassword() const;
    // Null without a maker.
    std::shared_ptr<TVKDorskComponentsInfoLoader>
    makeComponentsListing(const QString &modelName, const QStringList &fallbackURLSchemes,
                          std::optional<double> loadingTimeout, const std::shared_ptr<ITVKPrinter> &device) const;
    // A new loader for the components; null without a maker.
    std::shared_ptr<TVKRemindersLoader>
    makeRemindersLoader(QList<std::shared_ptr<const ITVKSoftwareComponent>> components) const;
    // Null without a part.
    TVKSoftwareDownloadCache *downloadCache() const;
    std::shared_ptr<IIdleSleepInhibitor> idleSleepInhibitor() const;
    std::shared_ptr<IFreeSpaceProbe> freeSpaceProbe() const;
    // None without a part (the package runner's check is then the only one).
    std::optional<TVKPackageSignatureRequirement> packageSignatureRequirement() const;
    // The program's one cache, made on the first call (null without a maker).
    ITVKNimboSetupManagersCache *setupManagersCache();
    // Whether the cache was made yet (nothing asked for it: nothing to shut down).
    bool hasSetupManagersCache() const { return setupManagersCache_ != nullptr; }
    // The application's usage tracker (null without one).
    ITVKUsageTracker *usageTracker() const;
    // Nothing without a part.
    void trackNetworkSettingsForErrorEvent(const QString &errorEvent) const;
    // Empty without a part.
    QVariantMap deviceExtendedInfo() const;
    // Nothing without a part.
    void clearQueueList() const;
    // Null without a part.
    ITVKUtilityLauncher *utilityLauncher() const;
    // Null without a part or a task store.
    std::shared_ptr<TVKRemindersManager> remindersManager() const;
    void whenRemindersManagerKnown(std::function<void()> ready) const;
    void relaunch(const std::shared_ptr<ITVKPrinter> &device) const;
    // Invalid without a part.
    QVariant setting(const QString &key) const;
    // The setting as text (a null string without a part or a value).
    QString stringSetting(const QString &key) const { return setting(key).toString(); }
    // Without a part the work is not run (the caller's own time limit then tells it).
    void runInBackground(std::function<void()> work) const;
    // Nothing without a part.
    void whenQuitting(QObject *receiver, std::function<void()> run) const;

private:
    TVKSetupSession &session_;
    Parts parts_;
    std::unique_ptr<ITVKNimboSetupManagersCache> setupManagersCache_;
};

} // namespace pravon
