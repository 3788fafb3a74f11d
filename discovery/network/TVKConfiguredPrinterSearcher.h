// Finds a device again after its Wi-Fi setup: browses Bonjour (only) through a printers manager
// of its own for services that carry the device's UUID and do not sit at the device's
// setup-network address, restarts browsing every BrowsingRestartInterval and at every Wi-Fi
// configuration change, and reports the first network printer with that UUID. It sets no overall
// time limit; its owner cancels it. An IPP-over-USB printer with the UUID is reported separately
// and watched (lost when it disappears, or when a browsing start sees no sign of it within
// IPPUSBCheckInterval); it does not end the search.
//
// Threads: main thread only (the printers manager reports there, the timers run on the main run
// loop). Owns its printers manager, network-info manager and timers; the delegate is not owned
// (the holder clears it before releasing the searcher).
#pragma once

#include "discovery/network/TVKNetworkPrintersManager.h"
#include "netconfig/state/ITVKNetworkInfoManager.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class RunLoopTimer;
class TVKConfiguredPrinterSearcher;

class TVKConfiguredPrinterSearcherDelegate {
public:
    virtual ~TVKConfiguredPrinterSearcherDelegate() = default;
    virtual void configuredPrinterSearcherDidFindPrinter(TVKConfiguredPrinterSearcher &searcher) = 0;
    virtual void configuredPrinterSearcherDidFindPrinterNetwork(TVKConfiguredPrinterSearcher &searcher) {}
    virtual void configuredPrinterSearcherDidFindIPPUSBPrinter(TVKConfiguredPrinterSearcher &searcher,
                                                               const std::shared_ptr<TVKNetworkPrinter> &printer) {}
    virtual void configuredPrinterSearcherDidLostIPPUSBPrinter(TVKConfiguredPrinterSearcher &searcher) {}
};

class TVKConfiguredPrinterSearcher : public ITVKNetworkPrintersManagerDelegate,
                                     public std::enable_shared_from_this<TVKConfiguredPrinterSearcher> {
public:
    // The device's address on its own setup network.
    static inline const QString SetupNetworkDeviceAddress = QStringLiteral("192.168.223.1");
    static constexpr std::chrono::milliseconds BrowsingRestartInterval{30000};
    static constexpr std::chrono::milliseconds IPPUSBCheckInterval{5000};

    using PrintersManagerFactory = std::function<std::shared_ptr<TVKNetworkPrintersManager>()>;
    using NetworkInfoManagerFactory = std::function<std::shared_ptr<ITVKNetworkInfoManager>()>;

    static std::shared_ptr<TVKConfiguredPrinterSearcher> make();
    ~TVKConfiguredPrinterSearcher() override;
    TVKConfiguredPrinterSearcher(const TVKConfiguredPrinterSearcher &) = delete;
    TVKConfiguredPrinterSearcher &operator=(const TVKConfiguredPrinterSearcher &) = delete;

    // Ignored for an empty UUID or while searching.
    void findPrinterWithDeviceIdentifier(const QString &deviceUUID, const std::optional<QString> &targetNetworkSSID);
    // Stops the search; the found printer stays readable.
    void cancel();
    const std::shared_ptr<TVKNetworkPrinter> &printer() const { return printer_; }
    bool isSearching() const { return searching_; }
    TVKConfiguredPrinterSearcherDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKConfiguredPrinterSearcherDelegate *delegate) { delegate_ = delegate; }

    // Where the managers come from (tests); the defaults make the real ones.
    void setPrintersManagerFactory(PrintersManagerFactory factory) { printersManagerFactory_ = std::move(factory); }
    void setNetworkInfoManagerFactory(NetworkInfoManagerFactory factory) { networkInfoManagerFactory_ = std::move(factory); }
    void setBrowsingRestartInterval(std::chrono::milliseconds interval) { restartInterval_ = interval; }

    const std::shared_ptr<TVKNetworkPrintersManager> &printersManager();
    const std::shared_ptr<ITVKNetworkInfoManager> &networkInfoManager();
    const QString &deviceUUID() const { return deviceUUID_; }
    bool isMonitoringIPPUSBPrinter() const { return monitoringIPPUSBPrinter_; }
    bool hasBrowsingTimer() const { return printersBrowserTimer_ != nullptr; }
    // The filter the search browses with: services that carry the UUID (lower case, as stored)
    // and do not sit at the setup-network address. It holds its own copies (browsing thread).
    static TVKPrintServicesBrowser::ServiceFilter serviceFilterForDevice(const QString &deviceUUID);
    // Whether a service passes the search's filter.
    bool serviceMatches(const TVKService &service) const;

    // ITVKNetworkPrintersManagerDelegate
    void networkPrintersManagerDidAddPrinter(TVKNetworkPrintersManager &manager,
                                             const std::shared_ptr<TVKNetworkPrinter> &printer) override;
    void networkPrintersManagerDidRemovePrinter(TVKNetworkPrintersManager &manager,
                                                const std::shared_ptr<TVKNetworkPrinter> &printer) override;

    void checkNetworkConnection();
    void startPrintersBrowsing();
    void stopPrintersBrowsing();
    void printersBrowsingRestartTimedDidFire();
    void reportIPPUSBPrinterNotFound();
    void IPPUSBPrinterChacktimerDidFire();

private:
    TVKConfiguredPrinterSearcher() = default;
    void invalidateIPPUSBCheckTimer();

    std::shared_ptr<TVKNetworkPrinter> printer_;
    TVKConfiguredPrinterSearcherDelegate *delegate_ = nullptr;
    QString deviceUUID_;
    std::optional<QString> networkSSID_;
    std::shared_ptr<TVKNetworkPrintersManager> printersManager_;
    std::shared_ptr<ITVKNetworkInfoManager> networkInfoManager_;
    bool searching_ = false;
    bool networkConnectionReported_ = false;
    bool monitoringIPPUSBPrinter_ = false;
    bool IPPUSBPrinterReported_ = false;
    std::shared_ptr<RunLoopTimer> printersBrowserTimer_;
    std::shared_ptr<RunLoopTimer> IPPUSBPrinterCheckTimer_;
    PrintersManagerFactory printersManagerFactory_;
    NetworkInfoManagerFactory networkInfoManagerFactory_;
    std::chrono::milliseconds restartInterval_ = BrowsingRestartInterval;
};

} // namespace pravon
