/*
 * Pairs the selected device with a Bonjour printer that shares a host address with it, first among
 * the devices already discovered, then among those a live search reports. The search's reports and
 * the initial lookup both go through setFoundBonjourDevice(), which stores the match and tells the
 * view. The match, the chosen row and the device's print capability together decide whether
 * Continue is possible and which device web setup starts with. viewDidLoad() belongs before
 * startBrowsing(), since it clears the match when its own lookup finds nothing.
 */
#include "screens/setup/model/TVKEnableBonjourModel.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "discovery/bonjour/TVKService.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/printer/ITVKPrinter.h"
#include "screens/setup/model/TVKWebSetupManagerHandling.h"

namespace pravon {

namespace {

// A null device fails the cast and gives an empty map, as does one without warning info; the title
// and description looked up in it are then empty strings.
QMap<QString, QString> warningOf(const ITVKPrinter *device) {
    const auto *representation = dynamic_cast<const ITVKPrinterRepresentation *>(device);
    if (!representation || !representation->respondsToSetupWarningInfo())
        return {};
    return representation->setupWarningInfo().value_or(QMap<QString, QString>());
}

} // namespace

bool TVKEnableBonjourModel::acceptsDevice(const std::shared_ptr<ITVKPrinter> &device) {
    if (!device)
        return false;
    const auto type = device->locationType();
    // Compares whole values, not bits: 8 or 16 passes, but a combined 24 would be refused.
    if (type == TVKPrinterLocationTypeManual || type == TVKPrinterLocationTypeWSDiscovery)
        return true;
    TVKLog(LogLevel::Debug,
           "[TVKEnableBonjourViewController] - Failed to create controller. Selecte device has inproper location type: %@",
           QString::number(qulonglong(type)));
    return false;
}

TVKEnableBonjourModel::TVKEnableBonjourModel(TVKModelContext &context, QList<std::shared_ptr<ITVKPrinter>> discovered,
                                             std::shared_ptr<ITVKPrinter> selectedDevice, QObject *parent)
    : QObject(parent), context_(context), discoveredDevices_(std::move(discovered)),
      selectedDevice_(std::move(selectedDevice)) {
    // Taken once, so later address changes of the device go unnoticed. With no device or no
    // addresses the set stays empty, and an empty set intersects nothing: no printer will then
    // match.
    if (selectedDevice_)
        selectedAddresses_ = selectedDevice_->hostIPAddresses().value_or(QSet<QString>());
}

// The running search holds this object as its delegate, so it must be detached before the members
// go.
TVKEnableBonjourModel::~TVKEnableBonjourModel() { stopBrowsing(); }

QString TVKEnableBonjourModel::title() const { return localized(QStringLiteral("Enable Bonjour")); }
QString TVKEnableBonjourModel::notFoundTitle() const {
    return warningOf(selectedDevice_.get()).value(TVKSetupWarningTitleKey);
}
QString TVKEnableBonjourModel::notFoundDescription() const {
    return warningOf(selectedDevice_.get()).value(TVKSetupWarningDescriptionKey);
}
QString TVKEnableBonjourModel::foundTitle() const {
    return localized(QStringLiteral("Your device is available via Bonjour connection."));
}
QString TVKEnableBonjourModel::foundDescription() const {
    if (selectedDevice_ && selectedDevice_->isPrintCapable())
        return localized(
            QStringLiteral("Using Bonjour allows you to have more features and options for work with your device."));
    return localized(QStringLiteral("Bonjour connection is required for scanning."));
}
QString TVKEnableBonjourModel::continueDescription() const {
    return localized(QStringLiteral("Click <b>Continue</b> to proceed with Bonjour connection."));
}
QString TVKEnableBonjourModel::useBonjourChoiceTitle() const { return localized(QStringLiteral("Use Bonjour connection")); }
QString TVKEnableBonjourModel::useCurrentChoiceTitle() const { return localized(QStringLiteral("Use current connection")); }
bool TVKEnableBonjourModel::isChoiceVisible() const { return selectedDevice_ && selectedDevice_->isPrintCapable(); }

void TVKEnableBonjourModel::setFoundBonjourDevice(std::shared_ptr<ITVKPrinter> device) {
    // Compares pointers: another object for the same printer counts as a change and is announced.
    if (device == foundBonjourDevice_)
        return;
    foundBonjourDevice_ = std::move(device);
    emit foundBonjourDeviceChanged();
    emit canContinueChanged();
}

std::shared_ptr<TVKNimboSetupManager> TVKEnableBonjourModel::startWebSetup() {
    std::shared_ptr<TVKNimboSetupManager> manager = TVKWebSetupManagerHandling::start(context_, continuationDevice());
    // When the start gives null, a manager kept from an earlier start stays in place.
    if (manager) {
        TVKWebSetupManagerHandling::makeCurrent(context_, manager);
        setupManager_ = manager;
    }
    return manager;
}

void TVKEnableBonjourModel::abandonSetupManager() {
    TVKWebSetupManagerHandling::abandon(context_, setupManager_);
    setupManager_.reset();
}

void TVKEnableBonjourModel::setChoice(int row) {
    if (row == choice_)
        return;
    choice_ = row;
    // Sent for each change of row, even when canContinue() gives the same answer, because
    // continuationDevice() may now differ.
    emit canContinueChanged();
}

bool TVKEnableBonjourModel::useBonjourDevice() const {
    return choice_ == 0 || !(selectedDevice_ && selectedDevice_->isPrintCapable());
}

bool TVKEnableBonjourModel::canContinue() const {
    // A device that can print makes this true with or without a match. For a scan-only one
    // useBonjourDevice() is true whatever the row, so the result rests on the match alone.
    return (foundBonjourDevice_ && useBonjourDevice()) || (selectedDevice_ && selectedDevice_->isPrintCapable());
}

std::shared_ptr<ITVKPrinter> TVKEnableBonjourModel::continuationDevice() const {
    // Row 0 without a match still falls through to the selected device; row 1 reaches it too, but
    // only if that device can print.
    if (foundBonjourDevice_ && useBonjourDevice())
        return foundBonjourDevice_;
    return selectedDevice_;
}

bool TVKEnableBonjourModel::sharesAddressWithSelectedDevice(const QSet<QString> &addresses) const {
    return addresses.intersects(selectedAddresses_);
}

void TVKEnableBonjourModel::viewDidLoad() {
    // The first match in list order wins, and the list must hold no null entries.
    for (const auto &device : discoveredDevices_) {
        if (device->locationType() != TVKPrinterLocationTypeBonjour || !dynamic_cast<TVKNetworkPrinter *>(device.get()))
            continue;
        if (sharesAddressWithSelectedDevice(device->hostIPAddresses().value_or(QSet<QString>()))) {
            setFoundBonjourDevice(device);
            return;
        }
    }
    setFoundBonjourDevice(nullptr);
}

void TVKEnableBonjourModel::startBrowsing() {
    if (printersManager_)
        return;
    printersManager_ = context_.makeNetworkPrintersManager();
    // Without a manager isBrowsing() stays false, and the next call tries again.
    if (!printersManager_)
        return;
    printersManager_->setUseExtendedBrowseProtocols(false);
    // Set before the search starts, so that its first printer is not missed.
    printersManager_->setDelegate(this);
    // The filter runs on the browsing thread: it reads only its own copy of the addresses.
    const QSet<QString> addresses = selectedAddresses_;
    printersManager_->startBrowsing(
        [addresses](const TVKService &service) { return service.hostIPAddresses().intersects(addresses); });
}

void TVKEnableBonjourModel::stopBrowsing() {
    if (!printersManager_)
        return;
    // Emptying the member first makes isBrowsing() false and a nested call return at once, while
    // the local pointer keeps the manager alive until it has stopped.
    auto manager = std::move(printersManager_);
    printersManager_.reset();
    manager->stopBrowsing();
    manager->setDelegate(nullptr);
}

void TVKEnableBonjourModel::networkPrintersManagerDidAddPrinter(TVKNetworkPrintersManager &,
                                                                const std::shared_ptr<TVKNetworkPrinter> &printer) {
    // No address check here: the filter given to startBrowsing() does the matching. A later
    // printer replaces an earlier match.
    setFoundBonjourDevice(printer);
}

void TVKEnableBonjourModel::networkPrintersManagerDidRemovePrinter(TVKNetworkPrintersManager &,
                                                                   const std::shared_ptr<TVKNetworkPrinter> &) {
    setFoundBonjourDevice(nullptr);
}

} // namespace pravon
