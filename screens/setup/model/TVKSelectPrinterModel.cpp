/*
 * Holds the state behind the device selection: it merges what discovery reports, what the user
 * types and what a search of a typed address finds, and turns them into signals. Input arrives
 * through setSearchPattern, setState and the delegate callbacks. A state change starts or stops
 * the address searcher and then recomputes the panel, whose flags drive the search timer and the
 * not-found event. The search timer feeds back into the same update when it fires. Choosing a
 * device runs one flow decision at a time, and its report hands a web-setup manager to the context
 * before the caller hears the outcome.
 */
#include "screens/setup/model/TVKSelectPrinterModel.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/printer/ITVKPrinter.h"
#include "discovery/setupmode/TVKUnconfiguredPrinter.h"
#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "screens/setup/model/TVKWebSetupManagerHandling.h"

#include <QPointer>

#include <arpa/inet.h>

namespace pravon {

namespace {

// Serves both as the action of the discovery usage event and as the name given to the context's
// network-settings tracking, for a list search that ran out and for a failed address search alike.
const QString kDeviceNotFound = QStringLiteral("DeviceNotFound");

// The probe of a context that gives none: no device has a product configuration.
class NoConfigurationProbe : public ITVKProductConfigurationProbe {
public:
    // Calls done before probe returns, so a decision using this probe gets its answer without
    // waiting for the time limit.
    void probe(const std::shared_ptr<ITVKPrinter> &, std::function<void(bool configuration)> done) override {
        done(false);
    }
};

} // namespace

// Reads nothing but its input and changes nothing: the timer and event effects are only flags,
// which updateDiscoveryProgress carries out. In list mode with no devices, a missing timer gives
// "Searching..." with startsSearchTimer, a running one gives the same text without the flag, and a
// fired one gives the not-found text.
TVKSelectPrinterModel::Panel TVKSelectPrinterModel::messagePanel(const PanelInput &in) {
    Panel panel;
    switch (in.state) {
    case AddressSearchFinished:
        // The unreachable-network text wins over the count. With a proper address and at least one
        // device shown, neither branch applies and the default panel is returned, for which
        // visible() is false.
        if (in.improperAddress) {
            panel.progressShown = true;
            panel.titleShown = true;
            panel.title = localized(QStringLiteral("The %@ IP address is not reachable."), in.searchText);
            panel.description =
                localized(QStringLiteral("The IP address you provided is located on a different IP "
                                         "network and cannot be accessed from this computer."));
        } else if (in.devicesShown == 0) {
            panel.progressShown = true;
            panel.titleShown = true;
            panel.title = localized(QStringLiteral("No devices found that match search criteria"));
            panel.description = localized(QStringLiteral(
                "Make sure that your device is powered on, and connected to your network. Also check "
                "assigned device "
                "host name or IP-address, and ensure that your search information is typed correctly. Click "
                "the "
                "Information button for more tips to follow if your device is still not found."));
        }
        return panel;
    case AddressSearch:
        panel.progressShown = true;
        panel.progress =
            isIPAddress(in.searchText)
                ? localized(QStringLiteral("Searching for device with IP address: %@"), in.searchText)
                : localized(QStringLiteral("Searching for device with host name: %@"), in.searchText);
        panel.busy = true;
        return panel;
    case ListMode:
        if (in.devicesShown > 0) {
            // Stopping also forgets the timer, so if the row becomes empty later the panel sees
            // SearchTimer::None and a full new search period starts.
            panel.stopsSearchTimer = true;
        } else if (in.searchTimer == SearchTimer::Fired) {
            panel.progressShown = true;
            panel.titleShown = true;
            panel.sendsNotFoundEvent = true;
            if (!in.searchText.isEmpty()) {
                panel.title = localized(QStringLiteral("No devices found that match search criteria"));
                panel.description = localized(QStringLiteral(
                    "Make sure that your device is powered on, and already connected to your network or via "
                    "USB or "
                    "ready to connect to your wireless network. Also check the product name, or assigned "
                    "name for the "
                    "networked device, and ensure that your search information is typed correctly. Click the "
                    "Information button for more tips to follow if your device is still not found."));
            } else {
                panel.title = localized(QStringLiteral("No devices have been found"));
                panel.description =
                    localized(QStringLiteral("Make sure that the device is powered on, all cables are "
                                             "connected, and wireless access is enabled "
                                             "on the device. Click the Information button for more tips to "
                                             "follow if your device is still not "
                                             "found."));
            }
        } else {
            panel.progressShown = true;
            panel.progress = localized(QStringLiteral("Searching..."));
            panel.busy = true;
            // Set only when no timer exists. Asking for a start while one runs would begin the
            // interval again on each update, and the not-found text might never come.
            panel.startsSearchTimer = in.searchTimer == SearchTimer::None;
        }
        return panel;
    }
    return panel;
}

// The cast also accepts subclasses, so a new device type deriving from one of these goes with the
// same search. A type outside all four answers false for each search and keeps its tile.
bool TVKSelectPrinterModel::tileGoesWithSearch(Search search, const ITVKPrinter &device) {
    switch (search) {
    case Search::Wireless:
        return dynamic_cast<const TVKWirelessPrinter *>(&device) != nullptr;
    case Search::USB:
        return dynamic_cast<const TVKUSBPrinter *>(&device) != nullptr;
    case Search::Network:
        return dynamic_cast<const TVKNetworkPrinter *>(&device) != nullptr ||
               dynamic_cast<const TVKNotPublishedPrinter *>(&device) != nullptr;
    }
    return false;
}

bool TVKSelectPrinterModel::isIPAddress(const QString &text) {
    if (text.isEmpty())
        return false;
    const QByteArray bytes = text.toUtf8();
    // Sixteen bytes hold an IPv6 address, the larger of the two results. The parsed bytes are not
    // used, only the return value, where 1 alone means success.
    unsigned char buffer[16];
    return inet_pton(AF_INET, bytes.constData(), buffer) == 1 ||
           inet_pton(AF_INET6, bytes.constData(), buffer) == 1;
}

QStringList TVKSelectPrinterModel::searchMenuItems(const QString &text) {
    if (text.isEmpty())
        return {};
    QStringList items{localized(QStringLiteral("Devices matching %@"), text)};
    if (TVKNotPublishedPrinterSearcher::isPatternValid(text))
        items << (isIPAddress(text) ? localized(QStringLiteral("Search for IP address: %@"), text)
                                    : localized(QStringLiteral("Search for host name: %@"), text));
    return items;
}

TVKSelectPrinterModel::TVKSelectPrinterModel(TVKModelContext &context,
                                             std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager,
                                             QObject *parent)
    : TVKSelectPrinterModel(context, std::move(discoveryManager), Timing(), parent) {}

// The context is kept by reference and must outlive the model. A null manager is replaced by one
// from the context. Both timers are repeating ones, so their handlers have to stop them.
TVKSelectPrinterModel::TVKSelectPrinterModel(TVKModelContext &context,
                                             std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager,
                                             Timing timing, QObject *parent)
    : QObject(parent), context_(context), discoveryManager_(std::move(discoveryManager)), timing_(timing) {
    if (!discoveryManager_)
        discoveryManager_ = context_.makeDiscoveryManager();
    searchTimer_.setInterval(timing_.searchInterval);
    connect(&searchTimer_, &QTimer::timeout, this, &TVKSelectPrinterModel::searchTimerFired);
    notFoundTimer_.setInterval(timing_.notFoundInterval);
    connect(&notFoundTimer_, &QTimer::timeout, this, &TVKSelectPrinterModel::notFoundTimerTicked);
}

// The manager is shared and may live on, so the model must not remain its delegate, nor the
// searcher's, once it is gone.
TVKSelectPrinterModel::~TVKSelectPrinterModel() {
    stopAddressSearch();
    stopListening();
}

QString TVKSelectPrinterModel::title() const {
    return localized(QStringLiteral("Connect"));
}
QString TVKSelectPrinterModel::placeHolderText() const {
    return localized(QStringLiteral("Filter the listed devices, or enter an IP address or host name."));
}
QString TVKSelectPrinterModel::unconfiguredPrinterTitle() const {
    return localized(QStringLiteral("New Wireless Printer"));
}
QString TVKSelectPrinterModel::cancelButtonTitle() const {
    return localized(QStringLiteral("Done"));
}
QString TVKSelectPrinterModel::descriptionText() const {
    return localized(QStringLiteral("Select the device you want to use and then click <b>Continue</b>."));
}
QString TVKSelectPrinterModel::notFoundAlertMessage() const {
    return localized(QStringLiteral("No devices have been found."));
}
QString TVKSelectPrinterModel::notFoundAlertInformativeText() const {
    return localized(QStringLiteral("Turn this computer's Wi-Fi on to discover available devices."));
}

// Setting the present state does nothing, so a second address search has to pass through another
// state first.
void TVKSelectPrinterModel::setState(State state) {
    if (state == state_)
        return;
    // Stored before the search starts or stops, because isShown and the panel read it while slots
    // of the signals sent from there run.
    state_ = state;
    if (state_ == AddressSearch)
        startAddressSearch();
    else
        stopAddressSearch();
    updateDiscoveryProgress();
}

void TVKSelectPrinterModel::setSearchPattern(const QString &pattern) {
    if (pattern == searchPattern_)
        return;
    searchPattern_ = pattern;
    // The new text is already stored, so a panel recomputed by this change shows it. In list mode
    // already, this returns at once and the panel is not recomputed here.
    setState(ListMode);
    if (!pattern.isEmpty()) {
        emit searchMenuRequested(searchMenuItems(pattern));
        // Comes after setState, which may itself have started the timer; each changed text thus
        // gets a full interval of its own.
        startSearchTimer();
    } else {
        emit searchMenuClosed();
        stopSearchTimer();
    }
    emit filterChanged();
}

void TVKSelectPrinterModel::setSearchVisible(bool visible) {
    if (visible == searchVisible_)
        return;
    searchVisible_ = visible;
}

// Two facts give three states: no timer exists (None), it exists and is active (Running), or it
// exists but is stopped (Fired).
TVKSelectPrinterModel::SearchTimer TVKSelectPrinterModel::searchTimerState() const {
    if (!searchTimerExists_)
        return SearchTimer::None;
    return searchTimer_.isActive() ? SearchTimer::Running : SearchTimer::Fired;
}

// Gives null for a text without a recorded device. "Office" and "office" share one entry.
std::shared_ptr<ITVKPrinter> TVKSelectPrinterModel::foundPrinter(const QString &text) const {
    return foundPrinters_.value(text.toLower());
}

// Both callbacks are optional and a missing one counts as 0. The first decides whether the
// not-found alert appears, the second what the panel shows. They are called at any later update or
// tick, so whatever they capture must stay valid as long as the model may call them.
void TVKSelectPrinterModel::setObjectCounts(std::function<qsizetype()> all,
                                            std::function<qsizetype()> arranged) {
    allObjects_ = std::move(all);
    arrangedObjects_ = std::move(arranged);
}

bool TVKSelectPrinterModel::isShown(const ITVKPrinter *device) const {
    if (!device)
        return true;
    if (state_ == AddressSearch || state_ == AddressSearchFinished) {
        // Devices are compared by address, not by name: a discovered device that is also found by
        // the typed search counts only as the object the searcher returned. The filter text plays
        // no part here.
        for (const auto &found : discoveredPrinters_)
            if (found.get() == device)
                return true;
        return false;
    }
    if (dynamic_cast<const TVKUnconfiguredPrinter *>(device) || searchPattern_.isEmpty())
        return true;
    return device->humanReadableName().contains(searchPattern_, Qt::CaseInsensitive) ||
           device->locationDetails().contains(searchPattern_, Qt::CaseInsensitive);
}

TVKSelectPrinterModel::Panel TVKSelectPrinterModel::currentPanel() const {
    PanelInput in;
    in.state = state_;
    in.improperAddress = improperIPAddressEntered_;
    in.devicesShown = arrangedObjects_ ? arrangedObjects_() : 0;
    in.searchBarShown = searchVisible_;
    in.searchTimer = searchTimerState();
    in.searchText = searchPattern_;
    return messagePanel(in);
}

// Recomputes the panel and applies its effects before panelChanged, so a listener sees the timer
// in its new state. Each call made after the timer has fired with nothing shown sends the
// not-found event; use currentPanel to read the panel without effects.
TVKSelectPrinterModel::Panel TVKSelectPrinterModel::updateDiscoveryProgress() {
    // The flag belongs to one finished search. It is kept in AddressSearchFinished so the panel
    // can explain the failure, and dropped as soon as the list or a new search is shown.
    if (state_ == AddressSearch || state_ == ListMode)
        improperIPAddressEntered_ = false;
    const Panel panel = currentPanel();
    if (panel.stopsSearchTimer)
        stopSearchTimer();
    if (panel.startsSearchTimer)
        startSearchTimer();
    if (panel.sendsNotFoundEvent) {
        sendUsageEvent(QStringLiteral("PrinterDiscovery"), kDeviceNotFound, searchPattern_);
        context_.trackNetworkSettingsForErrorEvent(kDeviceNotFound);
        dispatchUsageEvents();
    }
    emit panelChanged();
    return panel;
}

// Devices known already come back as the result; later ones arrive through deviceFound. Without a
// manager the list is empty and the model does not count as listening.
QList<std::shared_ptr<ITVKPrinter>> TVKSelectPrinterModel::beginListening() {
    if (!discoveryManager_)
        return {};
    listening_ = true;
    discoveryManager_->setDelegate(this);
    return discoveryManager_->discoveredDevices();
}

void TVKSelectPrinterModel::stopListening() {
    // Another object may have become the shared manager's delegate meanwhile; clearing it without
    // this test would cut that one off.
    if (discoveryManager_ && discoveryManager_->delegate() == this)
        discoveryManager_->setDelegate(nullptr);
    listening_ = false;
}

// A running countdown is left as it is. To begin again from the full count, call
// cancelNotFoundTimer first, as the end of the network search does.
void TVKSelectPrinterModel::startNotFoundTimer() {
    if (notFoundTimer_.isActive())
        return;
    notFoundCyclesLeft_ = NotFoundCycles;
    notFoundTimer_.start();
}

void TVKSelectPrinterModel::cancelNotFoundTimer() {
    notFoundTimer_.stop();
    notFoundCyclesLeft_ = NotFoundCycles;
}

// While connected, the count goes from 6 to 5 and on to 0 with nothing done, and the seventh tick,
// at -1, ends the timer without an alert. A tick that finds no connection ends it at once, and
// raises the alert if the row holds no objects.
void TVKSelectPrinterModel::notFoundTimerTicked() {
    --notFoundCyclesLeft_;
    // The injected test replaces the manager's answer entirely. With neither a test nor a manager,
    // the computer counts as not connected.
    const bool connected =
        connectedTest_ ? connectedTest_() : (discoveryManager_ && discoveryManager_->isConnectedToNetwork());
    if (connected && notFoundCyclesLeft_ >= 0)
        return;
    // Done before the signal, so a slot that starts the timer again is not undone.
    cancelNotFoundTimer();
    if ((allObjects_ ? allObjects_() : 0) == 0 && !connected)
        emit presentNotFoundAlert();
}

void TVKSelectPrinterModel::startSearchTimer() {
    stopSearchTimer();
    searchTimerExists_ = true;
    searchTimer_.start();
}

void TVKSelectPrinterModel::stopSearchTimer() {
    searchTimer_.stop();
    searchTimerExists_ = false;
}

void TVKSelectPrinterModel::searchTimerFired() {
    // The stopped timer stays "existing": that is how the panel knows it has fired.
    searchTimer_.stop();
    updateDiscoveryProgress();
}

void TVKSelectPrinterModel::startAddressSearch() {
    if (searcher_)
        return;
    // Results of the previous search leave the filter here, while foundPrinters_ keeps them, so a
    // device found again for the same text can replace its earlier object.
    discoveredPrinters_.clear();
    searcher_ = context_.makeAddressSearcher(searchPattern_);
    if (!searcher_)
        return;
    searcher_->setDelegate(this);
    searcher_->startSearching();
    emit filterChanged();
}

void TVKSelectPrinterModel::stopAddressSearch() {
    if (!searcher_)
        return;
    // Moved out first, so isSearching is already false and a nested call returns early while
    // cancel runs. The local reference keeps the searcher alive until both calls are done.
    auto searcher = std::move(searcher_);
    searcher_.reset();
    searcher->cancel();
    searcher->setDelegate(nullptr);
}

// Handles the end of an address search in both outcomes: records the device or the failure, sends
// the usage events, and then moves to AddressSearchFinished, which updates the panel.
void TVKSelectPrinterModel::notPublishedPrinterSearcherDidFindPrinter(
    TVKNotPublishedPrinterSearcher &searcher, const std::optional<Error> &error) {
    if (error)
        TVKLog(LogLevel::Debug, "Finished searching printer by IP: %@, error: %@", searcher.address(),
               error->toString());
    else
        TVKLog(LogLevel::Debug, "Finished searching printer by IP: %@", searcher.address());
    const std::shared_ptr<ITVKPrinter> device = searcher.printer();
    // A report with neither an error nor a device also counts as a failure and is labelled
    // "(null)".
    if (error || !device) {
        // Domain and code must both match, since a code has meaning only within its domain. The
        // flag is set before the state change below, whose panel update reads it.
        if (error && error->domain == TVKNotPublishedPrinterSearcher::ErrorDomain &&
            error->code == TVKNotPublishedPrinterSearcher::AddressOutsideSubnet)
            improperIPAddressEntered_ = true;
        sendUsageEvent(QStringLiteral("PrinterSearch"), searcher.address(),
                       error ? error->toString() : QStringLiteral("(null)"), 0);
        context_.trackNetworkSettingsForErrorEvent(kDeviceNotFound);
    } else {
        device->startLoadPrinterImage();
        // Added before the signal, so isShown already accepts the device when a slot asks about
        // it.
        discoveredPrinters_.append(device);
        const QString key = searchPattern_.toLower();
        // Null when the text had no device before; otherwise the screen needs the old object to
        // find the tile to replace.
        const std::shared_ptr<ITVKPrinter> previous = foundPrinters_.value(key);
        foundPrinters_.insert(key, device);
        emit searchResultReplaced(previous, device);
        sendUsageEvent(QStringLiteral("PrinterSearch"), searcher.address(), device->humanReadableName(), 1);
    }
    dispatchUsageEvents();
    emit selectFirstTileRequested();
    // Stays last: it makes the model drop its reference to the searcher, so the searcher argument
    // must not be used after it.
    setState(AddressSearchFinished);
}

// Returns as soon as the decision is under way; true means accepted, not decided. The starter may
// run in between and leaves its manager in a box shared with the report, which then either hands
// it to the session or lets it go.
bool TVKSelectPrinterModel::makeDecisionForFurtherDeviceSetup(
    const std::shared_ptr<ITVKPrinter> &device,
    std::function<void(const TVKDeviceFlowDecision::Outcome &)> done) {
    if (!canContinueWith(device.get()))
        return false;
    TVKLog(LogLevel::Debug, "Navigate to the next controller for printer %@", device->humanReadableName());
    cancelDecision();
    deciding_ = true;
    emit decidingChanged();
    // The starter and the report are separate closures, so the manager passes between them through
    // this shared slot. An injected starter does not fill it, and the report then hands out null.
    auto started = std::make_shared<std::shared_ptr<TVKNimboSetupManager>>();
    TVKDeviceFlowDecision::WebSetupStarter starter = webSetupStarter_;
    if (!starter)
        starter = [this, started](const std::shared_ptr<ITVKPrinter> &printer) {
            *started = TVKWebSetupManagerHandling::start(context_, printer);
            return *started != nullptr;
        };
    // The decision's receiver is the model's child: with the model released, or the decision
    // cancelled, it hears nothing and no manager is started.
    auto *receiver = new QObject(this);
    decision_ = receiver;
    // Made once and kept for later decisions; the fallback is kept too, so the context is not
    // asked again.
    if (!probe_)
        probe_ = context_.makeProductConfigurationProbe();
    if (!probe_)
        probe_ = std::make_shared<NoConfigurationProbe>();
    TVKDeviceFlowDecision::run(
        device, *probe_, starter, timing_.probeTimeLimit, receiver,
        [this, receiver, started, done = std::move(done)](const TVKDeviceFlowDecision::Outcome &outcome) {
            // The receiver goes once its report is done (it still carries this call).
            if (decision_ == receiver)
                decision_ = nullptr;
            receiver->deleteLater();
            // Web setup goes on with the manager: it becomes the setup session's. A manager
            // started for the enable-Bonjour screen stays in the cache only.
            std::shared_ptr<TVKNimboSetupManager> handedOut =
                outcome.setupManagerMadeCurrent ? *started : nullptr;
            TVKWebSetupManagerHandling::makeCurrent(context_, handedOut);
            setupManager_ = std::move(handedOut);
            // Cleared before done runs, so the caller may begin another decision from inside it.
            deciding_ = false;
            emit decidingChanged();
            if (done)
                done(outcome);
        });
    return true;
}

// Deleting the receiver is what silences the decision. With none waiting this does nothing, and
// decidingChanged is sent only if a decision was really running.
void TVKSelectPrinterModel::cancelDecision() {
    // Within the decision's own report there is nothing left to end: the report forgets its
    // receiver first.
    delete decision_.data();
    decision_ = nullptr;
    if (deciding_) {
        deciding_ = false;
        emit decidingChanged();
    }
}

void TVKSelectPrinterModel::abandonSetupManager() {
    TVKWebSetupManagerHandling::abandon(context_, setupManager_);
    setupManager_.reset();
}

// Works on the manager the context holds as current; setupManager_ is not touched, unlike in
// abandonSetupManager.
void TVKSelectPrinterModel::shutDownCurrentSetupManager() {
    TVKWebSetupManagerHandling::shutDownCurrent(context_);
}

void TVKSelectPrinterModel::leaveForNextScreen() {
    // Listening ends first: a stopped network search reported by the manager would otherwise start
    // the not-found timer again for a screen being left.
    stopListening();
    if (discoveryManager_)
        discoveryManager_->stopAllActivities();
}

// The event carries no value, so the default of -1 selects the three-argument form in
// sendUsageEvent.
void TVKSelectPrinterModel::trackDeviceSelection(const std::shared_ptr<ITVKPrinter> &device) {
    if (!device)
        return;
    TVKLog(LogLevel::Debug, "[TVKSelectPrinterViewControllerPlus] - selected device: %@",
           device->humanReadableName());
    sendUsageEvent(QStringLiteral("ConnectionTypeCategory"),
                   TVKDeviceFlowDecision::connectionTypeAction(device->locationType()),
                   device->humanReadableName());
    dispatchUsageEvents();
}

void TVKSelectPrinterModel::sendUsageEvent(const QString &category, const QString &action,
                                           const QString &label, std::int64_t value) {
    ITVKUsageTracker *tracker = context_.usageTracker();
    if (!tracker)
        return;
    // A negative value means "no value". Zero is a real one: failed address searches send 0 and
    // successful ones 1.
    if (value < 0)
        tracker->sendEvent(category, action, label);
    else
        tracker->sendEvent(category, action, label, value);
}

void TVKSelectPrinterModel::dispatchUsageEvents() {
    if (ITVKUsageTracker *tracker = context_.usageTracker())
        tracker->dispatch();
}

void TVKSelectPrinterModel::deviceDiscoveryManagerDidStopWirelessBrowser(TVKDeviceDiscoveryManager &) {
    emit searchStopped(Search::Wireless);
}

void TVKSelectPrinterModel::deviceDiscoveryManagerDidStopUSBBrowser(TVKDeviceDiscoveryManager &) {
    emit searchStopped(Search::USB);
}

// Cancelling before starting gives the not-found countdown its full count again, even if one was
// running. Image loading is ended for devices found at typed addresses, because their tiles go
// with this search.
void TVKSelectPrinterModel::deviceDiscoveryManagerDidStopNetworkBrowser(TVKDeviceDiscoveryManager &) {
    cancelNotFoundTimer();
    startNotFoundTimer();
    for (const auto &device : discoveredPrinters_)
        device->cancelLoadPrinterImage();
    emit searchStopped(Search::Network);
}

void TVKSelectPrinterModel::deviceDiscoveryManagerDidFoundDevice(TVKDeviceDiscoveryManager &,
                                                                 const TVKDiscoveredPrinterRef &device) {
    emit deviceFound(device);
    // Any found device makes the alert untrue, so it is closed each time, whether or not it is
    // open.
    emit closeNotFoundAlert();
}

void TVKSelectPrinterModel::deviceDiscoveryManagerDidLostDevice(TVKDeviceDiscoveryManager &,
                                                                const TVKDiscoveredPrinterRef &device) {
    emit deviceLost(device);
}

} // namespace pravon
