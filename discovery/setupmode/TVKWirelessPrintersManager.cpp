/*
 * Keeps one printer for each setup network in the browser's scan results and reports additions and
 * removals to the delegate. startBrowsing turns scanning on and runs updatePrinters at once, then
 * again for each publication. Each run ages the name cache, compares the names still in it with
 * the printers held, and then refreshes the printers that were already there. The cache keeps a
 * printer in place while its network is missing from a few scans.
 */
#include "discovery/setupmode/TVKWirelessPrintersManager.h"

#include <algorithm>

namespace pravon {

TVKWirelessPrintersManager::TVKWirelessPrintersManager(std::shared_ptr<TVKWirelessNetworkBrowser> networkBrowser)
    : networkBrowser_(std::move(networkBrowser)) {}

// The observation's callback captures this object, so it must not outlive it.
TVKWirelessPrintersManager::~TVKWirelessPrintersManager() { networksObservation_.cancel(); }

void TVKWirelessPrintersManager::startBrowsing() {
    if (browsing_ || !networkBrowser_)
        return;
    browsing_ = true;
    networkBrowser_->setScanningNetworks(true);
    // Networks the browser already has are shown without waiting for its next publication.
    updatePrinters();
    // Every publication counts, also a scan equal to the one before: the grace cache ages per
    // scan result, not per change of the list.
    networksObservation_ = networkBrowser_->availableNetworksUpdates().observe(
        [this](const PropertyChange<quint64> &) { updatePrinters(); });
}

void TVKWirelessPrintersManager::cancelBrowsing() {
    if (!browsing_)
        return;
    // browsing_ is set only after startBrowsing has checked the browser for null, so it is used
    // unchecked here.
    networkBrowser_->setScanningNetworks(false);
    // Cancelled before the printers are cleared, so a later publication cannot fill the map again.
    networksObservation_.cancel();
    mutablePrinters_.clear();
    browsing_ = false;
}

// The callback must be callable, since notifyPrintersChanged calls it without a test. The returned
// Observation holds the observer list weakly, so cancelling it after the manager is gone does
// nothing.
Observation TVKWirelessPrintersManager::observePrinters(std::function<void()> onChange) {
    const quint64 id = ++nextObserverID_;
    printersObservers_->emplace_back(id, std::move(onChange));
    std::weak_ptr<std::vector<std::pair<quint64, std::function<void()>>>> weakObservers = printersObservers_;
    return Observation([weakObservers, id] {
        if (const auto observers = weakObservers.lock())
            std::erase_if(*observers, [id](const auto &entry) { return entry.first == id; });
    });
}

void TVKWirelessPrintersManager::notifyPrintersChanged() {
    // Iterates over a copy, because a callback may add or cancel an observer and so change the
    // list.
    const auto observers = *printersObservers_;
    for (const auto &entry : observers)
        entry.second();
}

// Both flags are needed to hide a device: one that is connected but not configured is still shown.
bool TVKWirelessPrintersManager::shouldShowPrinter(const TVKWirelessPrinter &printer) {
    return !(printer.isConnected() && printer.isConfigured());
}

// Names missing from this scan are aged first, then those seen get the full count again. A name
// goes when it is missed with its count already at 0: a count of 2 would fall to 1, then 0, and
// the third miss in a row would erase it.
void TVKWirelessPrintersManager::updateNetworksCache(const QSet<QString> &seenNames) {
    for (auto it = networksCache_.begin(); it != networksCache_.end();) {
        if (seenNames.contains(it.key())) {
            ++it;
        } else if (it.value() <= 0) {
            it = networksCache_.erase(it);
        } else {
            --it.value();
            ++it;
        }
    }
    for (const QString &name : seenNames)
        networksCache_.insert(name, NetworkGraceUpdates);
}

void TVKWirelessPrintersManager::updatePrinters() {
    // No published list is handled like an empty one below: it finds no setup networks and still
    // ages the cache.
    const std::optional<TVKWirelessNetworkBrowser::Networks> available =
        networkBrowser_ ? networkBrowser_->availableNetworks().get() : std::nullopt;
    if (available && delegate_)
        delegate_->wirelessPrintersManagerDidUpdateWirelessNetworks(*this);

    TVKWirelessNetworkBrowser::Networks setupNetworks;
    for (const TVKWirelessNetworkPtr &network : available.value_or(TVKWirelessNetworkBrowser::Networks()))
        if (network && TVKWirelessPrinter::wirelessNetworkNameIsValid(network->name()))
            setupNetworks.append(network);

    const QList<QString> knownList = mutablePrinters_.keys();
    const QSet<QString> known(knownList.begin(), knownList.end());
    QSet<QString> seen;
    for (const TVKWirelessNetworkPtr &network : setupNetworks)
        seen.insert(network->name());
    updateNetworksCache(seen);
    // Names in their grace period count as seen. With printers A and B held and a scan showing B
    // and C, A is not removed while it is cached, and only C is added.
    for (auto it = networksCache_.cbegin(); it != networksCache_.cend(); ++it)
        seen.insert(it.key());
    const QSet<QString> added = seen - known;
    QList<QString> removed = (known - seen).values();
    // A set has no fixed order; sorting makes the order of the removal reports predictable.
    std::sort(removed.begin(), removed.end());

    if (!added.isEmpty() || !removed.isEmpty()) {
        for (const QString &name : removed) {
            const TVKWirelessPrinterRef printer = mutablePrinters_.take(name);
            if (printer && delegate_)
                delegate_->wirelessPrintersManagerDidRemovePrinter(*this, printer);
        }
        // One printer per name: a device seen on two access points in one scan (both bands,
        // say) is one device.
        QSet<QString> built;
        for (const TVKWirelessNetworkPtr &network : setupNetworks) {
            if (!added.contains(network->name()) || built.contains(network->name()))
                continue;
            built.insert(network->name());
            const TVKWirelessPrinterRef printer = TVKWirelessPrinter::printerWithWirelessNetwork(network);
            // A hidden device is not stored, so its name counts as added again on the next update.
            // It is thus judged afresh each time and appears once its flags allow it.
            if (!printer || !shouldShowPrinter(*printer))
                continue;
            mutablePrinters_.insert(network->name(), printer);
            if (delegate_)
                delegate_->wirelessPrintersManagerDidAddPrinter(*this, printer);
        }
        notifyPrintersChanged();
    }

    for (const TVKWirelessNetworkPtr &network : setupNetworks) {
        // Names added in this run were already handled above from this same scan.
        if (added.contains(network->name()))
            continue;
        const TVKWirelessPrinterRef printer = mutablePrinters_.value(network->name());
        // The printer may be missing because an earlier network of the same name in this scan has
        // just led to its removal.
        if (!printer)
            continue;
        printer->updateWithNetwork(network);
        // New flags can show that setup has finished, so the device leaves the list although its
        // network is still visible.
        if (!shouldShowPrinter(*printer)) {
            mutablePrinters_.remove(network->name());
            if (delegate_)
                delegate_->wirelessPrintersManagerDidRemovePrinter(*this, printer);
        }
    }
}

} // namespace pravon
