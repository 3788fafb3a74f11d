// Tracks a device's preferred print queue with its papers, and reports the queue names that
// appear: every check interval (a second unless told) it selects the device's queues with the
// queue-matching block, drops fax queues, takes the one with the highest driver origin (the
// tracked one among equals, else by identifier), and checks the server's queue names for new
// ones: all the names at the first check after startTracking, then only those the previous check
// had not seen. A check whose names could not be loaded reports nothing and changes nothing.
//
// The print server is never read on the searcher's thread: the queue list, the PPDs the block
// needs (TVKPrinterQueue::queuesNeedingPPDFacts) and the chosen queue's papers are read on the
// queue searchers' worker (TVKDeviceQueueSearcher::readingQueue), the block judges the queues back
// on the searcher's thread, and the names come through a queue-name loader (TVKDeviceQueuesLoader,
// the device searcher's), which answers on that thread. A print server that cannot be read, or
// whose needed PPDs cannot be read, says nothing about the queues: the tracked values stay. One
// update runs at a time; a check that comes while one runs does not start another.
//
// Threads: lives on one thread (its run loop); its timer, the loader's answers and the ends of
// the worker's reads come on that thread's run loop, and the delegate is called there. Owns the
// timer and the loader of the running check; a read that comes back after stopTracking or after
// the searcher is released is dropped. The delegate is not owned (its holder clears it).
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
    // Queue names that the previous check had not seen (all of them at the first check).
    virtual void printQueueSearcherDidTrackQueueCreation(TVKPrinterQueueSearcher &searcher,
                                                         const QSet<QString> &queueIDs) {}
};

class TVKPrinterQueueSearcher : public std::enable_shared_from_this<TVKPrinterQueueSearcher> {
public:
    static constexpr Seconds kCheckInterval{1.0};

    // Empty factory: TVKDeviceQueuesLoader::loaderWithCompletionBlock; null backend: the shared
    // print system. `checkInterval`: the wait from one check to the next.
    static std::shared_ptr<TVKPrinterQueueSearcher>
    make(TVKQueueMatchingBlock matchingBlock, TVKDeviceQueuesProvider::LoaderFactory loaderFactory = {},
         std::shared_ptr<IPrintSystemBackend> backend = nullptr, Seconds checkInterval = kCheckInterval);
    ~TVKPrinterQueueSearcher();
    TVKPrinterQueueSearcher(const TVKPrinterQueueSearcher &) = delete;
    TVKPrinterQueueSearcher &operator=(const TVKPrinterQueueSearcher &) = delete;

    // Nothing while tracking.
    void startTracking();
    // Nothing while not tracking; forgets the names seen, drops the loader and a read under way.
    // The tracked values stay.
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
    // The names seen at the last check (none before the first one and after stopTracking).
    const std::optional<QSet<QString>> &queueIdentifiers() const { return queueIdentifiers_; }
    TVKPrinterQueueSearcherDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKPrinterQueueSearcherDelegate *delegate) { delegate_ = delegate; }

private:
    TVKPrinterQueueSearcher(TVKQueueMatchingBlock matchingBlock,
                            TVKDeviceQueuesProvider::LoaderFactory loaderFactory,
                            std::shared_ptr<IPrintSystemBackend> backend, Seconds checkInterval);
    void check();
    // Starts reading the queues on the worker (nothing while a read runs).
    void updateTrackedQueue();
    // Back on this thread with the listed queues: reads the PPDs the block needs.
    void didListQueues(const TVKPrinterQueueSet &queues, quint64 read);
    // With every needed PPD read: chooses the queue and reads its papers when it changes.
    void chooseQueue(const TVKPrinterQueueSet &queues, quint64 read);
    void track(const TVKPrinterQueueRef &queue, TVKQueueMatchResult match,
               const QList<std::shared_ptr<TVKPaper>> &papers);
    void clearTracked();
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
    // A read of the worker is under way; reads are numbered so that a stopped one is dropped.
    bool reading_ = false;
    quint64 readNumber_ = 0;
    TVKPrinterQueueSearcherDelegate *delegate_ = nullptr;
};

} // namespace pravon
