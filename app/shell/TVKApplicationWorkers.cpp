#include "app/shell/TVKApplicationWorkers.h"

#include "discovery/manager/TVKDeviceDiscoveryManager.h"
#include "discovery/network/TVKNetworkPrintersManager.h"
#include "discovery/typedaddress/TVKNotPublishedPrinterSearcher.h"
#include "discovery/usb/TVKDeviceMatchingInfoProvider.h"
#include "netconfig/state/TVKNetworkSettingsTracker.h"
#include "printqueues/inventory/TVKDeviceQueuesProvider.h"
#include "printqueues/scannerqueue/TVKAdvancedSettingsManager.h"
#include "screens/setup/model/TVKDeviceFlowDecision.h"
#include "screens/setup/model/TVKWirelessSetupProposalModel.h"
#include "websetup/launcher/TVKUtilityLauncher.h"
#include "netconfig/processor/TVKUSBPrinterConfigurationProcessor.h"
#include "netconfig/vesk/TVKVeskEngine.h"
#include "netconfig/processor/TVKWirelessPrinterConfigurationProcessor.h"
#include "platform/elevation/PakrunElevation.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/FreeSpaceProbe.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/power/LogindIdleSleepInhibitor.h"
#include "printqueues/connection/TVKDeviceConnectionManager.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"
#include "software/listing/TVKSoftwareComponentsInfoLoader.h"
#include "software/reminders/TVKRemindersLoader.h"
#include "software/reminders/TVKRemindersManager.h"
#include "software/tools/TVKInstallerPackageDatabase.h"
#include "software/tools/TVKPackageSignatureRequirement.h"
#include "software/tools/TVKSignatureTrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pravon {

QString TVKApplicationWorkers::pakrunPath() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString installed = QDir::cleanPath(programFolder.filePath(QStringLiteral("../libexec/pravon/pakrun")));
    const QString built = QDir::cleanPath(programFolder.filePath(QStringLiteral("../installer-tool/pakrun")));
    if (!QFileInfo::exists(installed) && QFileInfo::exists(built))
        return built;
    return installed;
}

void TVKApplicationWorkers::fillParts(TVKModelContext::Parts &parts, std::function<QString()> signingOrigin) {
    parts.makeDiscoveryManager = [] { return TVKDeviceDiscoveryManager::make(); };
    parts.makeNetworkPrintersManager = [] { return TVKNetworkPrintersManager::make(); };
    parts.makeAddressSearcher = [](const QString &address) { return TVKNotPublishedPrinterSearcher::make(address); };
    parts.makeProductConfigurationProbe = []() -> std::shared_ptr<ITVKProductConfigurationProbe> {
        return std::make_shared<TVKVeskProductConfigurationProbe>();
    };
    parts.makeQueueProcessor = [](std::shared_ptr<ITVKPrinter> device, TVKQueueType queueType,
                                  std::shared_ptr<TVKICDeviceInfo> scannerInfo, QStringList queuesToRemove) {
        return std::make_shared<TVKDeviceQueueProcessor>(std::move(device), queueType, std::move(scannerInfo),
                                                         std::move(queuesToRemove));
    };
    parts.makeConnectionManager = [](std::shared_ptr<ITVKPrinter> device, bool useAirPrintDriver,
                                     std::optional<bool> scanSupportReported) {
        return TVKDeviceConnectionManager::make(std::move(device), useAirPrintDriver, scanSupportReported);
    };
    parts.makeScannerQueueManager = [](std::shared_ptr<ITVKPrinter> device) {
        return TVKAdvancedSettingsManager::make(std::move(device));
    };
    parts.makeWirelessSetupPort =
        [](const std::shared_ptr<ITVKPrinter> &device) -> std::unique_ptr<TVKWirelessSetupDevicePort> {
        const auto url = device ? device->baseVeskURL() : std::nullopt;
        if (!url)
            return nullptr;
        return TVKWirelessSetupDevicePort::make(TVKVeskEngine::make(*url));
    };
    parts.makeWirelessConfigurationProcessor = [](std::shared_ptr<TVKWirelessPrinter> printer) {
        return TVKWirelessPrinterConfigurationProcessor::make(std::move(printer));
    };
    parts.makeUSBConfigurationProcessor = [](std::shared_ptr<TVKUSBPrinter> printer) {
        return TVKUSBPrinterConfigurationProcessor::make(std::move(printer));
    };
    // Pakrun's elevation: pkexec, or a direct start when this program runs as root (the demo
    // run's own in a development build).
    const IElevationBackendRef elevation = PakrunElevation::make();
    parts.makeComponentsListing = [elevation](const QString &modelName, const QStringList &fallbackURLSchemes,
                                              std::optional<double> loadingTimeout,
                                              const std::shared_ptr<ITVKPrinter> &device) {
        auto loader = loadingTimeout ? TVKSoftwareComponentsInfoLoader::loaderForPrinterModel(
                                           modelName, fallbackURLSchemes, *loadingTimeout, device.get())
                                     : TVKSoftwareComponentsInfoLoader::loaderForPrinterModel(
                                           modelName, fallbackURLSchemes, device.get());
        // The installed versions come from the database the packages are installed into.
        if (loader)
            loader->setOperationPreparation([elevation](TVKDorskComponentsLoadingOperation &operation) {
                operation.setPackageDatabaseFolder(TVKInstallerPackageDatabase::adminFolder(*elevation));
            });
        return loader;
    };
    parts.downloadCache = [] { return &TVKSoftwareDownloadCache::defaultCache(); };
    parts.idleSleepInhibitor = [] { return LogindIdleSleepInhibitor::systemInhibitor(); };
    parts.freeSpaceProbe = [] { return StatvfsFreeSpaceProbe::shared(); };
    parts.packageSignatureRequirement = [signingOrigin] {
        return TVKPackageSignatureRequirement{signingOrigin ? signingOrigin() : QString(),
                                              TVKSignatureTrust::fromSettings()};
    };
    parts.makeRemindersLoader = [signingOrigin](QList<std::shared_ptr<const ITVKSoftwareComponent>> components) {
        TVKRemindersLoader::Configuration configuration;
        configuration.signingOrigin = signingOrigin ? signingOrigin() : QString();
        configuration.trust = TVKSignatureTrust::fromSettings();
        return std::make_shared<TVKRemindersLoader>(std::move(components), std::move(configuration));
    };
    parts.trackNetworkSettings = [](const QString &errorEvent) {
        TVKNetworkSettingsTracker::defaultTracker().trackUserNetworkSettingsForErrorEvent(errorEvent);
    };
    parts.deviceExtendedInfo = [] { return TVKDeviceMatchingInfoProvider::sharedProvider().deviceExtendedInfo(); };
    parts.clearQueueList = [] { TVKDeviceQueuesProvider::defaultProvider()->clearAvailableQueueNames(); };
    parts.remindersManager = [] { return TVKRemindersManager::defaultManager(); };
    parts.whenRemindersManagerKnown = [](std::function<void()> ready) {
        TVKRemindersManager::whenDefaultManagerKnown(std::move(ready));
    };
    parts.utilityLauncher = []() -> ITVKUtilityLauncher & { return TVKUtilityLauncher::sharedLauncher(); };
    parts.installationAsksForPassword = [elevation] { return elevation->asksForPassword(); };
    parts.makePackageRunner = [signingOrigin = std::move(signingOrigin), elevation](QObject *parent) {
        TVKInstallationPackageRunner::Configuration configuration;
        configuration.pakrunPath = pakrunPath();
        configuration.signingOrigin = signingOrigin ? signingOrigin() : QString();
        configuration.trust = TVKSignatureTrust::fromSettings();
        configuration.elevation = elevation;
        return new TVKInstallationPackageRunner(std::move(configuration), parent);
    };
    parts.setting = [](const QString &key) { return UserDefaults::standard().objectForKey(key); };
    parts.runInBackground = [](std::function<void()> work) { DispatchQueue::global()->async(std::move(work)); };
    parts.whenQuitting = [](QObject *receiver, std::function<void()> run) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, receiver, std::move(run));
    };
}

} // namespace pravon
