// The connection step's watch over one device: follows the local print server's queues for the
// device through a queue searcher (with the device's queue-matching block), offers the target
// queue's printer and papers, and, while it is open whether the device can scan, finds it out
// from the PPDs that the print server has for the device's products.
//
// The initial scan capability: a device found by WS-Discovery only or addressed by hand does not
// scan (2); otherwise one that says it scans, or whose report says so, scans (1); otherwise it
// does not (2) when the AirPrint driver is used or it is not on USB, and a USB device's is
// undecided (0) until its PPDs are read. The capability moves from 0 to 1 or 2 once.
//
// Threads: made and driven on one thread (the main thread in the program); the searcher's and
// the fetcher's reports come on that thread. The fetch completion holds the manager weakly.
// Owns the searcher and the running fetch; the delegate is not owned (its holder clears it
// and stops the manager before releasing it).
#pragma once

#include "discovery/printer/ITVKPrinter.h"
#include "printqueues/fetchers/ITVKPPDsFetcher.h"
#include "printqueues/inventory/TVKDeviceQueueSearcher.h"
#include "printqueues/queue/TVKPaper.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class TVKDeviceConnectionManager;

class TVKDeviceConnectionManagerDelegate {
public:
    virtual ~TVKDeviceConnectionManagerDelegate() = default;
    virtual void deviceConnectionManagerDidStartResolveScanCapabilities(TVKDeviceConnectionManager &manager) {
    }
    virtual void deviceConnectionManagerDidResolveScanCapabilities(TVKDeviceConnectionManager &manager) {}
    virtual void deviceConnectionManagerDidUpdateQueueSearchResult(TVKDeviceConnectionManager &manager) {}
    virtual void deviceConnectionManagerDidFoundNewQueues(TVKDeviceConnectionManager &manager,
                                                          const QSet<QString> &queues) {}
    // The queue search could not read the print server (see TVKDeviceQueueSearcher); the target
    // queue stays that of the last good poll.
    virtual void deviceConnectionManagerDidFailToReadQueues(TVKDeviceConnectionManager &manager,
                                                            const TVKPrintQueueFailure &failure) {}
};

// Whether the device scans.
enum TVKDeviceScanCapabilities : qint64 {
    TVKDeviceScanCapabilitiesUndecided = 0,
    TVKDeviceScanCapabilitiesSupported = 1,
    TVKDeviceScanCapabilitiesUnsupported = 2,
};

class TVKDeviceConnectionManager : public TVKDeviceQueueSearcherDelegate,
                                   public std::enable_shared_from_this<TVKDeviceConnectionManager> {
public:
    using PPDsFetcherFactory = std::function<std::shared_ptr<ITVKPPDsFetcher>(const QStringList &products)>;
    using QueueSearcherFactory =
        std::function<std::shared_ptr<TVKDeviceQueueSearcher>(TVKQueueMatchingBlock block)>;

    // Empty factories: TVKPPDsFetcher::make (the print server's PPDs of the products) and
    // TVKDeviceQueueSearcher::make.
    static std::shared_ptr<TVKDeviceConnectionManager>
    make(std::shared_ptr<ITVKPrinter> device, bool useAirPrintDriver, std::optional<bool> scanSupportReported,
         PPDsFetcherFactory fetcherFactory = {}, QueueSearcherFactory searcherFactory = {});
    ~TVKDeviceConnectionManager() override;
    TVKDeviceConnectionManager(const TVKDeviceConnectionManager &) = delete;
    TVKDeviceConnectionManager &operator=(const TVKDeviceConnectionManager &) = delete;

    // The initial capability of a device (see the header comment).
    static TVKDeviceScanCapabilities initialScanCapabilities(const ITVKPrinter &device,
                                                             bool useAirPrintDriver,
                                                             std::optional<bool> scanSupportReported);

    // Nothing while running.
    void run();
    // Nothing while not running; otherwise cancels and drops the fetch, detaches from the
    // searcher, stops it and drops it.
    void stop();
    bool isRunning() const { return running_; }
    // Nothing while a fetch runs.
    void resolveScanCapabilities();

    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    bool useAirPrint() const { return useAirPrint_; }
    TVKDeviceScanCapabilities deviceScanCapabilities() const { return deviceScanCapabilities_; }
    void setDeviceScanCapabilities(TVKDeviceScanCapabilities value) { deviceScanCapabilities_ = value; }
    const std::shared_ptr<TVKDeviceQueueSearcher> &queueSearcher() const { return queueSearcher_; }
    const std::shared_ptr<ITVKPPDsFetcher> &PPDsFetcher() const { return PPDsFetcher_; }
    TVKDeviceConnectionManagerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKDeviceConnectionManagerDelegate *delegate) { delegate_ = delegate; }
    const TVKQueueMatchingBlock &queueMatchingBlock() const { return queueMatchingBlock_; }
    // The target queue's printer (the print system's name of the queue, what prints on it);
    // none for a device that cannot print or without a target queue.
    std::optional<QString> printer() const;
    // The target queue's papers; none for a device that cannot print or without a target queue.
    std::optional<QList<std::shared_ptr<TVKPaper>>> availablePapers() const;

    // Whether one PPD content says the device scans: it must be UTF-8 text, read by the PPD
    // reader.
    static bool isScanCapablePPD(const QByteArray &content);

    // Searcher reports.
    void deviceQueueSearcherDidFoundTargetQueueChange(TVKDeviceQueueSearcher &searcher) override;
    void deviceQueueSearcherDidFoundAddedNonTargetQueues(TVKDeviceQueueSearcher &searcher,
                                                         const QSet<QString> &queueIDs) override;
    void deviceQueueSearcherDidFailToLoadQueues(TVKDeviceQueueSearcher &searcher,
                                                const TVKPrintQueueFailure &failure) override;

private:
    TVKDeviceConnectionManager(std::shared_ptr<ITVKPrinter> device, bool useAirPrintDriver,
                               std::optional<bool> scanSupportReported, PPDsFetcherFactory fetcherFactory,
                               QueueSearcherFactory searcherFactory);
    void didFetchPPDs(const QList<QByteArray> &ppds);
    bool canPrint() const;

    std::shared_ptr<ITVKPrinter> device_;
    bool useAirPrint_ = false;
    TVKDeviceScanCapabilities deviceScanCapabilities_ = TVKDeviceScanCapabilitiesUndecided;
    bool running_ = false;
    TVKQueueMatchingBlock queueMatchingBlock_;
    PPDsFetcherFactory fetcherFactory_;
    QueueSearcherFactory searcherFactory_;
    std::shared_ptr<TVKDeviceQueueSearcher> queueSearcher_;
    std::shared_ptr<ITVKPPDsFetcher> PPDsFetcher_;
    TVKDeviceConnectionManagerDelegate *delegate_ = nullptr;
};

} // namespace pravon
