// What the discovery manager's tests run it on: a link store whose one Ethernet link the test
// brings up and down (and which may refuse to be watched), the computer's Wi-Fi state with a
// setup-network flag the test sets, a Wi-Fi browser over a simulated radio with scripted scans,
// USB on a simulated backend, and a recorder of everything the manager reports, in order.
// Header-only; main thread.
#pragma once

#include "discovery/manager/TVKDeviceDiscoveryManager.h"
#include "netconfig/state/TVKDynamicStore.h"
#include "platform/dnssd/DNSSDBackend.h"
#include "platform/dnssd/SimulatedDNSSDBackend.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "tests/discovery/setupmode/ScriptedWifiScans.h"

#include <QStringList>

namespace pravon::test {

class ScriptedLinkStore : public TVKDynamicStore {
public:
    static inline const QString LinkKey = QStringLiteral("State:/Network/Interface/eth0/Link");

    QStringList keysMatchingPattern(const QString &) override { return {LinkKey}; }
    QVariant propertiesForKey(const QString &key) override {
        return key == LinkKey ? QVariant(QVariantMap{{QStringLiteral("Active"), linkUp}}) : QVariant();
    }
    bool startMonitoringChangesForKey(const QString &pattern) override {
        return startMonitoringChangesForKey(pattern, nullptr, QString());
    }
    bool startMonitoringChangesForKey(const QString &, const std::shared_ptr<RunLoop> &, const QString &) override {
        if (!watchable || watching)
            return false;
        watching = true;
        return true;
    }
    void stopMonitoringChanges() override { watching = false; }
    TVKDynamicStoreDelegate *delegate() const override { return delegate_; }
    void setDelegate(TVKDynamicStoreDelegate *delegate) override { delegate_ = delegate; }

    // Changes the link and tells the watcher, as the kernel's link messages would.
    void setLink(bool up) {
        linkUp = up;
        if (watching && delegate_)
            delegate_->dynamicStoreDidChange(*this);
    }

    bool linkUp = true;
    bool watchable = true;
    bool watching = false;

private:
    TVKDynamicStoreDelegate *delegate_ = nullptr;
};

class ScriptedWifiState : public ITVKNetworkInfoManager {
public:
    bool isConnectedToQZSetup() const override { return onSetupNetwork; }
    bool isConnectedToWirelessNetwork(const std::optional<QString> &name) const override {
        return name && joined.contains(*name);
    }
    void startMonitoringConfigurationChangesWithNotificationBlock(std::function<void()> b) override {
        if (!block)
            block = std::move(b);
    }
    void stopMonitoringConfigurationChanges() override { block = nullptr; }
    QSet<QString> nonQZSetupNetworkNames() const override { return joined; }
    // The computer joined or left a setup network: the watch's block runs.
    void setOnSetupNetwork(bool on) {
        onSetupNetwork = on;
        if (block)
            block();
    }

    bool onSetupNetwork = false;
    QSet<QString> joined{QStringLiteral("HomeNet")};
    std::function<void()> block;
};

class DiscoveryRecorder : public TVKDeviceDiscoveryManagerDelegate {
public:
    void deviceDiscoveryManagerDidStartWirelessBrowser(TVKDeviceDiscoveryManager &) override { log("start wifi"); }
    void deviceDiscoveryManagerDidStopWirelessBrowser(TVKDeviceDiscoveryManager &) override { log("stop wifi"); }
    void deviceDiscoveryManagerDidStartUSBBrowser(TVKDeviceDiscoveryManager &) override { log("start usb"); }
    void deviceDiscoveryManagerDidStopUSBBrowser(TVKDeviceDiscoveryManager &) override { log("stop usb"); }
    void deviceDiscoveryManagerDidStartNetworkBrowser(TVKDeviceDiscoveryManager &) override { log("start network"); }
    void deviceDiscoveryManagerDidStopNetworkBrowser(TVKDeviceDiscoveryManager &) override { log("stop network"); }
    void deviceDiscoveryManagerDidFoundDevice(TVKDeviceDiscoveryManager &, const TVKDiscoveredPrinterRef &p) override {
        log("found " + p->identifier());
        found.append(p);
    }
    void deviceDiscoveryManagerDidLostDevice(TVKDeviceDiscoveryManager &, const TVKDiscoveredPrinterRef &p) override {
        log("lost " + p->identifier());
        lost.append(p);
    }
    QStringList takeEvents() { return std::exchange(events, {}); }
    void log(const QString &event) { events.append(event); }

    QStringList events;
    QList<TVKDiscoveredPrinterRef> found, lost;
};

// The parts of one manager. Declared before the manager it feeds, so that they outlive it.
struct DiscoveryParts {
    DiscoveryParts() { DNSSDBackend::setShared(dnssd); }
    ~DiscoveryParts() { DNSSDBackend::setShared(nullptr); }
    DiscoveryParts(const DiscoveryParts &) = delete;
    DiscoveryParts &operator=(const DiscoveryParts &) = delete;

    std::shared_ptr<TVKDeviceDiscoveryManager> makeManager() {
        TVKDeviceDiscoveryManager::Parts parts;
        parts.wirelessNetworkBrowser = wifi.browser;
        parts.USBPrintersManager = TVKUSBPrintersManager::make(std::make_shared<TVKUSBDeviceManager>(usb),
                                                               TVKIPPUSBServicesResolver::make(dnssd));
        parts.networkInfoManager = wifiState;
        parts.networkReachability = std::make_shared<TVKDynamicStoreNetworkReachability>(links);
        parts.DNSSDBackend = dnssd;
        return TVKDeviceDiscoveryManager::make(std::move(parts));
    }

    std::shared_ptr<SimulatedDNSSDBackend> dnssd = SimulatedDNSSDBackend::make();
    std::shared_ptr<SimulatedUsbBackend> usb = SimulatedUsbBackend::make();
    std::shared_ptr<ScriptedLinkStore> links = std::make_shared<ScriptedLinkStore>();
    std::shared_ptr<ScriptedWifiState> wifiState = std::make_shared<ScriptedWifiState>();
    ScriptedWifiScans wifi;
    DiscoveryRecorder recorder;
};

} // namespace pravon::test
