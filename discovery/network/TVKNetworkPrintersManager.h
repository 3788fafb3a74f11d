// Finds the network printers: runs the print-services browser on one block run-loop operation
// of its own operation queue, turns every reported services group into a new network printer
// or merges it into the printer of the same device, removes withdrawn services from their
// printers, and tells its delegate when a printer comes or goes.
//
// Threads: the browsing operation (browser, groups, IPP queries, tick) runs on the queue's
// thread; everything done with printers and every delegate call happen on the main queue.
// stopBrowsing() and the destructor cancel the operation and return at once: the browsers may
// take a while to let their sockets go, which happens on the operation's thread. The operation
// holds the manager only weakly, so it may outlive it; its reports reach the manager on the main
// thread only while the same browsing run goes on, and a new run starts only once the stopped one
// has ended (the queue is serial). Owns its queue and printers; a stopped run still ending is held
// by the queue until it has ended. The delegate is not owned.
#pragma once

#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/network/TVKPrintServicesBrowser.h"

#include <QList>
#include <memory>

namespace pravon {

class OperationQueue;
class TVKNetworkPrintersManager;

class ITVKNetworkPrintersManagerDelegate {
public:
    virtual ~ITVKNetworkPrintersManagerDelegate() = default;
    virtual void networkPrintersManagerDidAddPrinter(TVKNetworkPrintersManager &manager,
                                                     const std::shared_ptr<TVKNetworkPrinter> &printer) {}
    virtual void networkPrintersManagerDidRemovePrinter(TVKNetworkPrintersManager &manager,
                                                        const std::shared_ptr<TVKNetworkPrinter> &printer) {}
};

class TVKNetworkPrintersManager : public std::enable_shared_from_this<TVKNetworkPrintersManager> {
public:
    static std::shared_ptr<TVKNetworkPrintersManager> make();
    ~TVKNetworkPrintersManager();
    TVKNetworkPrintersManager(const TVKNetworkPrintersManager &) = delete;
    TVKNetworkPrintersManager &operator=(const TVKNetworkPrintersManager &) = delete;

    ITVKNetworkPrintersManagerDelegate *delegate() const { return delegate_; }
    void setDelegate(ITVKNetworkPrintersManagerDelegate *delegate) { delegate_ = delegate; }
    // Both flags take effect at the next start.
    bool useExtendedBrowseProtocols() const { return useExtendedBrowseProtocols_; }
    void setUseExtendedBrowseProtocols(bool on) { useExtendedBrowseProtocols_ = on; }
    bool reportIPPUSBPrinters() const { return reportIPPUSBPrinters_; }
    void setReportIPPUSBPrinters(bool on) { reportIPPUSBPrinters_ = on; }
    // The loader of the printers' images (the shared one when unset).
    void setImageLoader(std::shared_ptr<TVKImageLoader> loader) { imageLoader_ = std::move(loader); }

    // Browsing was started and not stopped.
    bool isBrowsing() const { return browsing_; }
    // Starts a browsing run with the service filter (none admits every service); it browses once
    // a stopped run has ended. Nothing when browsing.
    void startBrowsing(TVKPrintServicesBrowser::ServiceFilter filter);
    // Cancels the run and returns at once; forgets the printers without telling the delegate, and
    // nothing the run found afterwards reaches the manager.
    void stopBrowsing();
    // The filter of the current or last browsing run (a copy of what the browsing thread uses).
    const TVKPrintServicesBrowser::ServiceFilter &serviceFilter() const { return serviceFilter_; }

    const QList<std::shared_ptr<TVKNetworkPrinter>> &discoveredPrintersData() const { return discoveredPrintersData_; }
    // The browsing runs not ended yet, a stopped one included.
    const std::shared_ptr<OperationQueue> &browserQueue() const { return browserQueue_; }

    // Main thread: what the browser's reports become.
    void handleServicesGroup(const std::shared_ptr<TVKPrintServicesGroup> &group);
    void handleRemovedServiceWithID(const QString &identifier);

private:
    class BrowserReports;

    TVKNetworkPrintersManager();
    static void browseInOperation(VKRunLoopOperation &operation, const TVKPrintServicesBrowser::ServiceFilter &filter,
                                  bool extended, bool reportIPPUSB, TVKPrintServicesBrowserDelegate &reports);

    ITVKNetworkPrintersManagerDelegate *delegate_ = nullptr;
    bool browsing_ = false;
    bool useExtendedBrowseProtocols_ = false;
    bool reportIPPUSBPrinters_ = false;
    QList<std::shared_ptr<TVKNetworkPrinter>> discoveredPrintersData_;
    std::shared_ptr<OperationQueue> browserQueue_;
    std::shared_ptr<TVKImageLoader> imageLoader_;
    TVKPrintServicesBrowser::ServiceFilter serviceFilter_;
    // Counts browsing runs; reports of an earlier run are dropped (main thread).
    quint64 generation_ = 0;
};

} // namespace pravon
