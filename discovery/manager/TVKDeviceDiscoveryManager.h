// The one object through which the device-selection screens find devices. It runs three
// searches side by side and keeps what each finds, in the order found: devices in Wi-Fi setup
// mode (while the computer's Wi-Fi is powered), devices on USB (always while requested) and
// devices on the local network (while a link is up, or always when the links cannot be
// watched). It keeps services of a device's own setup network (while the computer is joined to
// one) and this computer's own shared queues out of the network search, and tells its delegate
// of every device found or lost and every start and stop of a search. A search that stops
// forgets its devices and reports only the stop, no single losses. A caller may wait for the
// first Wi-Fi scan result after the start, with a time-out.
//
// Threads: made and used on the main thread; its managers, the power observation, the link
// watch, the configuration watch and the time-out timer all call it there. The service filter
// alone runs on the network browsing thread and reads only an atomic flag and the DNS-SD
// backend's host name. Owns its three printer managers, the network info manager, the link
// reachability and the waiting block with its timer; shares the Wi-Fi browser; the delegate is
// not owned.
#pragma once

#include "discovery/network/TVKNetworkPrintersManager.h"
#include "discovery/setupmode/TVKWirelessPrintersManager.h"
#include "discovery/usb/TVKUSBPrintersManager.h"
#include "netconfig/state/ITVKNetworkInfoManager.h"
#include "netconfig/state/TVKDynamicStoreNetworkReachability.h"
#include "netconfig/state/TVKWirelessNetworkBrowser.h"
#include "platform/foundation/Observation.h"

#include <QList>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>

namespace pravon {

class IDNSSDBackend;
class RunLoopTimer;
class TVKDeviceDiscoveryManager;

using TVKDiscoveredPrinterRef = std::shared_ptr<ITVKPrinter>;

// Every member is optional: the defaults do nothing.
class TVKDeviceDiscoveryManagerDelegate {
public:
    virtual ~TVKDeviceDiscoveryManagerDelegate() = default;
    virtual void deviceDiscoveryManagerDidStartWirelessBrowser(TVKDeviceDiscoveryManager &) {}
    virtual void deviceDiscoveryManagerDidStopWirelessBrowser(TVKDeviceDiscoveryManager &) {}
    virtual void deviceDiscoveryManagerDidStartUSBBrowser(TVKDeviceDiscoveryManager &) {}
    virtual void deviceDiscoveryManagerDidStopUSBBrowser(TVKDeviceDiscoveryManager &) {}
    virtual void deviceDiscoveryManagerDidStartNetworkBrowser(TVKDeviceDiscoveryManager &) {}
    virtual void deviceDiscoveryManagerDidStopNetworkBrowser(TVKDeviceDiscoveryManager &) {}
    virtual void deviceDiscoveryManagerDidFoundDevice(TVKDeviceDiscoveryManager &, const TVKDiscoveredPrinterRef &) {}
    virtual void deviceDiscoveryManagerDidLostDevice(TVKDeviceDiscoveryManager &, const TVKDiscoveredPrinterRef &) {}
};

class TVKDeviceDiscoveryManager : public ITVKNetworkPrintersManagerDelegate,
                                  public ITVKUSBPrintersManagerDelegate,
                                  public TVKWirelessPrintersManagerDelegate,
                                  public std::enable_shared_from_this<TVKDeviceDiscoveryManager> {
public:
    // The address of a device on its own setup network.
    static inline const QString SetupNetworkDeviceAddress = QStringLiteral("192.168.223.1");

    // What the manager runs on; each null part is made as the program makes it (the shared
    // Wi-Fi browser, new managers, the machine's network info and link reachability, the shared
    // DNS-SD backend for the own-host test).
    struct Parts {
        std::shared_ptr<TVKWirelessNetworkBrowser> wirelessNetworkBrowser;
        std::shared_ptr<TVKNetworkPrintersManager> networkPrintersManager;
        std::shared_ptr<TVKUSBPrintersManager> USBPrintersManager;
        std::shared_ptr<ITVKNetworkInfoManager> networkInfoManager;
        std::shared_ptr<TVKDynamicStoreNetworkReachability> networkReachability;
        std::shared_ptr<IDNSSDBackend> DNSSDBackend;
    };

    static std::shared_ptr<TVKDeviceDiscoveryManager> make();
    // Over the given Wi-Fi browser (the shared one when null).
    static std::shared_ptr<TVKDeviceDiscoveryManager> make(std::shared_ptr<TVKWirelessNetworkBrowser> browser);
    static std::shared_ptr<TVKDeviceDiscoveryManager> make(Parts parts);
    // Stops the Wi-Fi, network and USB searches, in that order.
    ~TVKDeviceDiscoveryManager() override;
    TVKDeviceDiscoveryManager(const TVKDeviceDiscoveryManager &) = delete;
    TVKDeviceDiscoveryManager &operator=(const TVKDeviceDiscoveryManager &) = delete;

    TVKDeviceDiscoveryManagerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKDeviceDiscoveryManagerDelegate *delegate) { delegate_ = delegate; }

    // Requests the Wi-Fi setup-mode, USB and network searches, in that order; a search already
    // requested is left as it is.
    void requestAllActivitiesStart();
    // Ends the three requests in the same order.
    void stopAllActivities();
    void requestWirelessPrintersBrowsing();
    void stopWirelessPrintersBrowsing();
    void requestUSBDevicesBrowsing();
    void stopUSBDevicesBrowsing();
    void requestNetworkDevicesBrowsing();
    void stopNetworkDevicesBrowsing();
    // A link came up (starts the network search) or every link went down (stops it).
    void handleNetworkConnectionChange(bool connected);

    // The setup-mode devices, then the USB devices, then the network devices, each in the order
    // found.
    QList<TVKDiscoveredPrinterRef> discoveredDevices() const;
    // A link is up, or else the computer's Wi-Fi is powered.
    bool isConnectedToNetwork() const;
    QSet<QString> nonQZSetupNetworkNames() const;

    // Runs `block` once on the first Wi-Fi scan result after the Wi-Fi search started, at the
    // latest after `maxFireTimeout` seconds; at once when a result came in before or the
    // computer is not scanning. A block still waiting is run first. A null block only releases.
    void setWirelessNetworksUpdateBlock(std::function<void()> block, double maxFireTimeout);
    // Drops the waiting block and its timer; with `fire`, runs the dropped block.
    void resetWirelessNetworksUpdateBlock(bool fire);
    bool hasWirelessNetworksUpdateBlock() const { return bool(wirelessNetworksUpdateBlock_); }

    // The filter the network search runs with: while `connectedToQZSetup` holds, services at
    // the setup network's device address are refused; Bonjour services of this host pass only
    // when they are IPP-over-USB services. Any thread.
    static TVKPrintServicesBrowser::ServiceFilter
    serviceFilter(std::shared_ptr<const std::atomic<bool>> connectedToQZSetup, std::shared_ptr<IDNSSDBackend> backend);

    const std::shared_ptr<TVKWirelessNetworkBrowser> &wirelessNetworkBrowser() const { return wirelessNetworkBrowser_; }
    const std::shared_ptr<TVKNetworkPrintersManager> &networkPrintersManager() const { return networkPrintersManager_; }
    const std::shared_ptr<TVKUSBPrintersManager> &USBPrintersManager() const { return USBPrintersManager_; }
    TVKWirelessPrintersManager &wirelessPrintersBrowser() const { return *wirelessPrintersBrowser_; }
    const std::shared_ptr<ITVKNetworkInfoManager> &networkInfoManager() const { return networkInfoManager_; }
    const std::shared_ptr<TVKDynamicStoreNetworkReachability> &networkReachability() const {
        return networkReachability_;
    }
    const QList<TVKDiscoveredPrinterRef> &wirelessDevices() const { return wirelessDevices_; }
    const QList<TVKDiscoveredPrinterRef> &USBDevices() const { return USBDevices_; }
    const QList<TVKDiscoveredPrinterRef> &networkDevices() const { return networkDevices_; }
    bool wirelessPrintersBrowseRequested() const { return wirelessPrintersBrowseRequested_; }
    bool USBDevicesBrowseRequested() const { return USBDevicesBrowseRequested_; }
    bool networkDevicesBrowseRequested() const { return networkDevicesBrowseRequested_; }
    bool isConnectedToQZSetup() const { return connectedToQZSetup_->load(); }
    bool wirelessNetworkDiscoveryNotified() const { return wirelessNetworkDiscoveryNotified_; }

    // The managers' reports (main thread).
    void networkPrintersManagerDidAddPrinter(TVKNetworkPrintersManager &,
                                             const std::shared_ptr<TVKNetworkPrinter> &printer) override;
    void networkPrintersManagerDidRemovePrinter(TVKNetworkPrintersManager &,
                                                const std::shared_ptr<TVKNetworkPrinter> &printer) override;
    void USBPrintersManagerDidAddPrinter(TVKUSBPrintersManager &, const TVKUSBPrinterRef &printer) override;
    void USBPrintersManagerDidRemovePrinter(TVKUSBPrintersManager &, const TVKUSBPrinterRef &printer) override;
    void wirelessPrintersManagerDidUpdateWirelessNetworks(TVKWirelessPrintersManager &) override;
    void wirelessPrintersManagerDidAddPrinter(TVKWirelessPrintersManager &, const TVKWirelessPrinterRef &printer) override;
    void wirelessPrintersManagerDidRemovePrinter(TVKWirelessPrintersManager &,
                                                 const TVKWirelessPrinterRef &printer) override;

private:
    explicit TVKDeviceDiscoveryManager(Parts parts);

    void handleWirelessPowerChange(const std::optional<bool> &power);
    void startWirelessPrintersBrowser();
    void stopWirelessPrintersBrowser();
    void startNetworkPrintersBrowser();
    void stopNetworkPrintersBrowser();
    void notifyWirelessNetworkChangeTimeout();
    void addDevice(QList<TVKDiscoveredPrinterRef> &list, const TVKDiscoveredPrinterRef &printer);
    void removeDevice(QList<TVKDiscoveredPrinterRef> &list, const TVKDiscoveredPrinterRef &printer);
    static void cancelImageLoading(QList<TVKDiscoveredPrinterRef> &list);

    TVKDeviceDiscoveryManagerDelegate *delegate_ = nullptr;
    std::shared_ptr<TVKWirelessNetworkBrowser> wirelessNetworkBrowser_;
    std::shared_ptr<TVKNetworkPrintersManager> networkPrintersManager_;
    std::shared_ptr<TVKUSBPrintersManager> USBPrintersManager_;
    std::unique_ptr<TVKWirelessPrintersManager> wirelessPrintersBrowser_;
    std::shared_ptr<ITVKNetworkInfoManager> networkInfoManager_;
    std::shared_ptr<TVKDynamicStoreNetworkReachability> networkReachability_;
    std::shared_ptr<IDNSSDBackend> DNSSDBackend_;

    QList<TVKDiscoveredPrinterRef> wirelessDevices_;
    QList<TVKDiscoveredPrinterRef> USBDevices_;
    QList<TVKDiscoveredPrinterRef> networkDevices_;
    bool wirelessPrintersBrowseRequested_ = false;
    bool USBDevicesBrowseRequested_ = false;
    bool networkDevicesBrowseRequested_ = false;
    // Shared with the service filter on the browsing thread.
    const std::shared_ptr<std::atomic<bool>> connectedToQZSetup_ = std::make_shared<std::atomic<bool>>(false);
    bool wirelessNetworkDiscoveryNotified_ = false;
    std::function<void()> wirelessNetworksUpdateBlock_;
    std::shared_ptr<RunLoopTimer> wirelessNetworksUpdateTimer_;
    Observation powerStateObservation_;
};

} // namespace pravon
