// Turns the setup networks in the computer's Wi-Fi scans into setup-mode printers, one per
// network name. A name that drops out of the scans keeps its printer through two more scan
// results (a grace cache against scans that miss a network now and then) and goes with the
// third. A device that reports itself joined to a network and configured is not shown. Each
// scan result is reported to the delegate before the printers change.
//
// Threads: main thread (the Wi-Fi browser publishes its scans there). Owns its printers and the
// cache; shares the browser; the delegate is not owned.
#pragma once

#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "netconfig/state/TVKWirelessNetworkBrowser.h"
#include "platform/foundation/Observation.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

namespace pravon {

class TVKWirelessPrintersManager;

class TVKWirelessPrintersManagerDelegate {
public:
    virtual ~TVKWirelessPrintersManagerDelegate() = default;
    // A scan result is in (also one without setup networks).
    virtual void wirelessPrintersManagerDidUpdateWirelessNetworks(TVKWirelessPrintersManager &) {}
    virtual void wirelessPrintersManagerDidAddPrinter(TVKWirelessPrintersManager &, const TVKWirelessPrinterRef &) {}
    virtual void wirelessPrintersManagerDidRemovePrinter(TVKWirelessPrintersManager &, const TVKWirelessPrinterRef &) {}
};

class TVKWirelessPrintersManager {
public:
    // How many scan results a vanished setup network outlives.
    static constexpr int NetworkGraceUpdates = 2;

    explicit TVKWirelessPrintersManager(std::shared_ptr<TVKWirelessNetworkBrowser> networkBrowser);
    ~TVKWirelessPrintersManager();
    TVKWirelessPrintersManager(const TVKWirelessPrintersManager &) = delete;
    TVKWirelessPrintersManager &operator=(const TVKWirelessPrintersManager &) = delete;

    const std::shared_ptr<TVKWirelessNetworkBrowser> &networkBrowser() const { return networkBrowser_; }
    TVKWirelessPrintersManagerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKWirelessPrintersManagerDelegate *delegate) { delegate_ = delegate; }

    // Switches the browser's scanning on, takes its last scan result at once and follows every
    // new one; nothing while browsing.
    void startBrowsing();
    // Switches scanning off and forgets the printers, telling nobody; nothing while not browsing.
    void cancelBrowsing();
    bool isBrowsing() const { return browsing_; }

    // The printers, by network name.
    QList<TVKWirelessPrinterRef> printers() const { return mutablePrinters_.values(); }
    // Calls `onChange` after each update that adds or removes printers for names that came or
    // went (not after a printer is dropped because its device turned configured).
    [[nodiscard]] Observation observePrinters(std::function<void()> onChange);

    // False for a device that reports being joined to a network and configured.
    static bool shouldShowPrinter(const TVKWirelessPrinter &printer);
    // Takes the browser's current scan result.
    void updatePrinters();
    // Ages the names not seen now (dropping those whose grace ran out) and gives the seen ones
    // the full grace.
    void updateNetworksCache(const QSet<QString> &seenNames);
    const QHash<QString, int> &networksCache() const { return networksCache_; }

private:
    void notifyPrintersChanged();

    const std::shared_ptr<TVKWirelessNetworkBrowser> networkBrowser_;
    QMap<QString, TVKWirelessPrinterRef> mutablePrinters_;
    QHash<QString, int> networksCache_;
    bool browsing_ = false;
    TVKWirelessPrintersManagerDelegate *delegate_ = nullptr;
    Observation networksObservation_;
    std::shared_ptr<std::vector<std::pair<quint64, std::function<void()>>>> printersObservers_ =
        std::make_shared<std::vector<std::pair<quint64, std::function<void()>>>>();
    quint64 nextObserverID_ = 0;
};

} // namespace pravon
