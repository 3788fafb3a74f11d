// Tracks a device's preferred print queue with its papers, and reports the queue names that
// appear: every check interval (a second unless told) it selects the device's queues with the
// queue-matching block, drops fax queues, takes the one with the highest driver origin (the
// tracked one among equals, else by identifier), and checks the server's queue names for new
// ones (all of them at the first check).
//
// Threads: lives on one thread; its timer and the loader's answers come on that thread's run
// loop. Owns the timer and the loader of the running check; the delegate is not owned.
#pragma once

#include "discovery/printer/ITVKPrinter.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Duration.h"
#include "platform/print/IPrintSystemBackend.h"
#include "printqueues/inventory/TVKDeviceQueuesProvider.h"
#include "printqueues/queue/TVKPrinterQueue.h"

#include <QSet>
#include <memory>
#include <optional>

namespace pravon {

class TVKPrinterQueueSearcher;

class TVKPrinterQueueSearcherDelegate {
public:
    virtual ~TVKPrinterQueueSearcherDelegate() = default;
    virtual void printQueueSearcherDidTrackQueueCreation(TVKPrinterQueueSearcher &searcher,
                                                         const QSet<QString> &queueIDs) {}
};

class TVKPrinterQueueSearcher : public std::enable_shared_from_this<TVKPrinterQueueSearcher> {
public:
    static constexpr Seconds kCheckInterval{1.0};

    // `checkInterval`: the wait from one check to the next.
    static std::shared_ptr<TVKPrinterQueueSearcher>
    make(TVKQueueMatchingBlock matchingBlock, TVKDeviceQueuesProvider::LoaderFactory loaderFactory = {},
         std::shared_ptr<IPrintSystemBackend> backend = nullptr, Seconds checkInterval = kCheckInterval);
    ~TVKPrinterQueueSearcher();
    TVKPrinterQueueSearcher(const TVKPrinterQueueSearcher &) = delete;
    TVKPrinterQueueSearcher &operator=(const TVKPrinterQueueSearcher &) = delete;

    // Nothing while tracking.
    void startTracking();
    // Nothing while not tracking; the tracked values stay.
    void stopTracking();
    bool isTracking() const { return bool(timer_); }

    const TVKQueueMatchingBlock &URLMatchingBlock() const { return URLMatchingBlock_; }
    // The print system's name of the tracked queue (what prints on it).
    const QString &printer() const { return printer_; }
    const std::optional<QString> &printerURL() const { return printerURL_; }
    const QList<std::shared_ptr<TVKPaper>> &papers() const { return papers_; }
    TVKDriverOrigin printerDriverOrigin() const { return printerDriverOrigin_; }
    const QString &printQueueIdentifier() const { return printQueueIdentifier_; }
    TVKQueueMatchResult matchResult() const { return matchResult_; }
    TVKPrinterQueueSearcherDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKPrinterQueueSearcherDelegate *delegate) { delegate_ = delegate; }

private:
    TVKPrinterQueueSearcher(TVKQueueMatchingBlock matchingBlock,
                            TVKDeviceQueuesProvider::LoaderFactory loaderFactory,
                            std::shared_ptr<IPrintSystemBackend> backend, Seconds checkInterval);
    void updateTrackedQueue();
    void checkForNewQueues();

    TVKQueueMatchingBlock URLMatchingBlock_;
    TVKDeviceQueuesProvider::LoaderFactory loaderFactory_;
    std::shared_ptr<IPrintSystemBackend> backend_;
    Seconds checkInterval_;
    QString printer_;
    std::optional<QString> printerURL_;
    QList<std::shared_ptr<TVKPaper>> papers_;
    TVKDriverOrigin printerDriverOrigin_ = TVKDriverOriginNone;
    QString printQueueIdentifier_;
    TVKQueueMatchResult matchResult_ = TVKQueueMatchNone;
    std::shared_ptr<RunLoopTimer> timer_;
    std::optional<QSet<QString>> queueIdentifiers_;
    std::shared_ptr<TVKDeviceQueuesLoader> queuesLoader_;
    TVKPrinterQueueSearcherDelegate *delegate_ = nullptr;
};

} // namespace pravon
