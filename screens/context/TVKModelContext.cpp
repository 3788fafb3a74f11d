/*
 * Forwards a model's requests to the functions the application supplied, testing each for
 * emptiness first because calling an empty std::function throws. A missing part usually turns into
 * null, an empty value or no action; the password question and the wait for the reminders manager
 * have fallbacks of their own. The web-setup managers cache is the one result stored here; the
 * other requests go to their part again on every call.
 */
#include "screens/context/TVKModelContext.h"

#include "websetup/ITVKNimboSetupManagersCache.h"

namespace pravon {

TVKModelContext::TVKModelContext(TVKSetupSession &session, Parts parts) : session_(session), parts_(std::move(parts)) {}

// Defined here, where the cache's full type is included, because the header only forward-declares
// it and unique_ptr needs the full type to delete it. The cache is declared after parts_, so it is
// destroyed before the functions that made it.
TVKModelContext::~TVKModelContext() = default;

std::shared_ptr<TVKDeviceDiscoveryManager> TVKModelContext::makeDiscoveryManager() const {
    // Null can mean a missing maker or a maker that returned null; callers cannot tell the two
    // apart and must check the result.
    return parts_.makeDiscoveryManager ? parts_.makeDiscoveryManager() : nullptr;
}

std::shared_ptr<TVKNetworkPrintersManager> TVKModelContext::makeNetworkPrintersManager() const {
    return parts_.makeNetworkPrintersManager ? parts_.makeNetworkPrintersManager() : nullptr;
}

std::shared_ptr<TVKNotPublishedPrinterSearcher> TVKModelContext::makeAddressSearcher(const QString &address) const {
    return parts_.makeAddressSearcher ? parts_.makeAddressSearcher(address) : nullptr;
}

std::shared_ptr<ITVKProductConfigurationProbe> TVKModelContext::makeProductConfigurationProbe() const {
    return parts_.makeProductConfigurationProbe ? parts_.makeProductConfigurationProbe() : nullptr;
}

std::shared_ptr<TVKDeviceQueueProcessor> TVKModelContext::makeQueueProcessor(std::shared_ptr<ITVKPrinter> device,
                                                                             TVKQueueType queueType,
                                                                             std::shared_ptr<TVKICDeviceInfo> scannerInfo,
                                                                             QStringList queuesToRemove) const {
    if (!parts_.makeQueueProcessor)
        return nullptr;
    // The pointers and the list were taken by value, so they are moved on to the maker without
    // another copy.
    return parts_.makeQueueProcessor(std::move(device), queueType, std::move(scannerInfo), std::move(queuesToRemove));
}

std::shared_ptr<TVKDeviceConnectionManager>
TVKModelContext::makeConnectionManager(std::shared_ptr<ITVKPrinter> device, bool useAirPrintDriver,
                                       std::optional<bool> scanSupportReported) const {
    if (!parts_.makeConnectionManager)
        return nullptr;
    // scanSupportReported goes through unchanged, so the maker can tell "not reported" (no value)
    // from a reported false.
    return parts_.makeConnectionManager(std::move(device), useAirPrintDriver, scanSupportReported);
}

std::shared_ptr<TVKAdvancedSettingsManager>
TVKModelContext::makeScannerQueueManager(std::shared_ptr<ITVKPrinter> device) const {
    return parts_.makeScannerQueueManager ? parts_.makeScannerQueueManager(std::move(device)) : nullptr;
}

std::shared_ptr<TVKWirelessPrinterConfigurationProcessor>
TVKModelContext::makeWirelessConfigurationProcessor(std::shared_ptr<TVKWirelessPrinter> printer) const {
    return parts_.makeWirelessConfigurationProcessor ? parts_.makeWirelessConfigurationProcessor(std::move(printer))
                                                     : nullptr;
}

std::shared_ptr<TVKUSBPrinterConfigurationProcessor>
TVKModelContext::makeUSBConfigurationProcessor(std::shared_ptr<TVKUSBPrinter> printer) const {
    return parts_.makeUSBConfigurationProcessor ? parts_.makeUSBConfigurationProcessor(std::move(printer)) : nullptr;
}

TVKInstallationPackageRunner *TVKModelContext::makePackageRunner(QObject *parent) const {
    return parts_.makePackageRunner ? parts_.makePackageRunner(parent) : nullptr;
}

bool TVKModelContext::installationAsksForPassword() const {
    // The test for a missing part comes first and short-circuits, so the empty function is not
    // called and the answer is true; with a part, its own answer counts.
    return !parts_.installationAsksForPassword || parts_.installationAsksForPassword();
}

std::shared_ptr<TVKDorskComponentsInfoLoader>
TVKModelContext::makeComponentsListing(const QString &modelName, const QStringList &fallbackURLSchemes,
                                       std::optional<double> loadingTimeout,
                                       const std::shared_ptr<ITVKPrinter> &device) const {
    return parts_.makeComponentsListing
               ? parts_.makeComponentsListing(modelName, fallbackURLSchemes, loadingTimeout, device)
               : nullptr;
}

std::shared_ptr<TVKRemindersLoader>
TVKModelContext::makeRemindersLoader(QList<std::shared_ptr<const ITVKSoftwareComponent>> components) const {
    return parts_.makeRemindersLoader ? parts_.makeRemindersLoader(std::move(components)) : nullptr;
}

TVKSoftwareDownloadCache *TVKModelContext::downloadCache() const {
    // A plain pointer: the context neither keeps nor deletes the cache it passes on.
    return parts_.downloadCache ? parts_.downloadCache() : nullptr;
}

std::shared_ptr<IIdleSleepInhibitor> TVKModelContext::idleSleepInhibitor() const {
    return parts_.idleSleepInhibitor ? parts_.idleSleepInhibitor() : nullptr;
}

std::shared_ptr<IFreeSpaceProbe> TVKModelContext::freeSpaceProbe() const {
    return parts_.freeSpaceProbe ? parts_.freeSpaceProbe() : nullptr;
}

std::optional<TVKPackageSignatureRequirement> TVKModelContext::packageSignatureRequirement() const {
    // The part returns a plain requirement, so no value here means exactly that the part is
    // missing.
    if (!parts_.packageSignatureRequirement)
        return std::nullopt;
    return parts_.packageSignatureRequirement();
}

ITVKNimboSetupManagersCache *TVKModelContext::setupManagersCache() {
    // Once a cache exists the maker is not called again. If the maker returns null, nothing is
    // stored: hasSetupManagersCache() stays false and the next call tries again. Storing the
    // result is why this method is not const.
    if (!setupManagersCache_ && parts_.makeSetupManagersCache)
        setupManagersCache_ = parts_.makeSetupManagersCache();
    // The context keeps ownership; the pointer is valid as long as the context lives.
    return setupManagersCache_.get();
}

ITVKUsageTracker *TVKModelContext::usageTracker() const {
    // The part returns a reference, so the result is null only when the part is missing.
    return parts_.usageTracker ? &parts_.usageTracker() : nullptr;
}

void TVKModelContext::trackNetworkSettingsForErrorEvent(const QString &errorEvent) const {
    if (parts_.trackNetworkSettings)
        parts_.trackNetworkSettings(errorEvent);
}

QVariantMap TVKModelContext::deviceExtendedInfo() const {
    return parts_.deviceExtendedInfo ? parts_.deviceExtendedInfo() : QVariantMap();
}

void TVKModelContext::clearQueueList() const {
    if (parts_.clearQueueList)
        parts_.clearQueueList();
}

ITVKUtilityLauncher *TVKModelContext::utilityLauncher() const {
    return parts_.utilityLauncher ? &parts_.utilityLauncher() : nullptr;
}

std::shared_ptr<TVKRemindersManager> TVKModelContext::remindersManager() const {
    return parts_.remindersManager ? parts_.remindersManager() : nullptr;
}

void TVKModelContext::whenRemindersManagerKnown(std::function<void()> ready) const {
    // With a part, ready is handed over even when empty, and the part decides when it runs.
    // Without one it runs before this call returns, so callers must have their state in place
    // first.
    if (parts_.whenRemindersManagerKnown)
        parts_.whenRemindersManagerKnown(std::move(ready));
    else if (ready)
        ready();
}

void TVKModelContext::relaunch(const std::shared_ptr<ITVKPrinter> &device) const {
    if (parts_.relaunch)
        parts_.relaunch(device);
}

QVariant TVKModelContext::setting(const QString &key) const {
    // An invalid QVariant converts to false, 0 or a null string, so a caller that must tell a
    // missing setting from a stored false has to check isValid().
    return parts_.setting ? parts_.setting(key) : QVariant();
}

void TVKModelContext::runInBackground(std::function<void()> work) const {
    // Work that is dropped here gives the caller no sign, so a caller waiting for a result needs
    // its own way to stop waiting.
    if (parts_.runInBackground && work)
        parts_.runInBackground(std::move(work));
}

void TVKModelContext::whenQuitting(QObject *receiver, std::function<void()> run) const {
    // All three are needed: without a receiver there would be no lifetime to bound the
    // registration, and an empty run would leave nothing to call at quitting.
    if (parts_.whenQuitting && receiver && run)
        parts_.whenQuitting(receiver, std::move(run));
}

} // namespace pravon
