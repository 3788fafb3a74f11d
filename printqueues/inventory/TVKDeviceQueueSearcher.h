// Follows one device's print queues while it is set up: polls the local print server's queue
// names (one load, then the next one second after its answer), grades the queues with the
// device's queue-matching block, keeps the chosen target queue with its match class, and tells
// its delegate when the target changes and, while there is no target, which queue names appeared
// since the last poll. A poll whose load failed (the print server refused, dropped the connection
// or turned the request away) keeps the target and the names, tells the delegate of the failure
// (as a TVKPrintQueueFailure) on its own report, and the polling goes on. The log hears of the
// change only: the first failed poll, and the first good one after failures.
//
// Threads: lives on one thread (the main thread in the program); the loader's answers, the timer
// and the delegate calls come on that thread's run loop. The queue list and the queues' PPD
// facts that a poll needs are read on a worker queue ("com.qz.queueFactsReading"), and the poll
// goes on on the searcher's thread with what was read, where the block judges the queues; a read
// that comes back after stopTracking is dropped. Owns the loader of the running poll and the
// timer to the next one; the delegate is not owned (its holder clears it).
#pragma once

#include "discovery/printer/ITVKPrinter.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Duration.h"
#include "platform/print/IPrintSystemBackend.h"
#include "printqueues/failure/TVKPrintQueueFailure.h"
#include "printqueues/inventory/TVKDeviceQueuesProvider.h"
#include "printqueues/queue/TVKPrinterQueue.h"

#include <QSet>
#include <memory>
#include <optional>

namespace pravon {

class TVKDeviceQueueSearcher;

class TVKDeviceQueueSearcherDelegate {
public:
    virtual ~TVKDeviceQueueSearcherDelegate() = default;
    // The target queue or the match class changed, or the first poll ended without a target.
    virtual void deviceQueueSearcherDidFoundTargetQueueChange(TVKDeviceQueueSearcher &searcher) {}
    // While there is no target: queue names that the previous poll did not see.
    virtual void deviceQueueSearcherDidFoundAddedNonTargetQueues(TVKDeviceQueueSearcher &searcher,
                                                                 const QSet<QString> &queueIDs) {}
    // A poll could not read the print server's queues (refused, dropped, 401, 403, ...). Sent for
    // every failed poll; the target and the match class are those of the last good poll.
    virtual void deviceQueueSearcherDidFailToLoadQueues(TVKDeviceQueueSearcher &searcher,
                                                        const TVKPrintQueueFailure &failure) {}
};

class TVKDeviceQueueSearcher : public std::enable_shared_from_this<TVKDeviceQueueSearcher> {
public:
    static constexpr Seconds kPollInterval{1.0};

    // Empty factory: TVKDeviceQueuesLoader::loaderWithCompletionBlock; null backend: the shared
    // print system. `pollInterval`: the wait from a load's answer to the next load.
    static std::shared_ptr<TVKDeviceQueueSearcher>
    make(TVKQueueMatchingBlock matchingBlock, TVKDeviceQueuesProvider::LoaderFactory loaderFactory = {},
         std::shared_ptr<IPrintSystemBackend> backend = nullptr, Seconds pollInterval = kPollInterval);
    ~TVKDeviceQueueSearcher();
    TVKDeviceQueueSearcher(const TVKDeviceQueueSearcher &) = delete;
    TVKDeviceQueueSearcher &operator=(const TVKDeviceQueueSearcher &) = delete;

    // Nothing while tracking.
    void startTracking();
    // Nothing while not tracking; otherwise drops the loader and the timer, the remembered names,
    // the target and the match class. The last poll's names stay.
    void stopTracking();
    bool isTracking() const { return queuesLoader_ || queuesTrackingTimer_ || reading_; }

    const TVKQueueMatchingBlock &matchingBlock() const { return matchingBlock_; }
    // The print system it reads (null: the shared one).
    const std::shared_ptr<IPrintSystemBackend> &backend() const { return backend_; }
    const TVKPrinterQueueRef &targetQueue() const { return targetQueue_; }
    TVKQueueMatchResult matchResult() const { return matchResult_; }
    const QSet<QString> &lastDiscovededQueueIDs() const { return lastDiscovededQueueIDs_; }
    const std::optional<QSet<QString>> &foundQueueIDs() const { return foundQueueIDs_; }
    TVKDeviceQueueSearcherDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKDeviceQueueSearcherDelegate *delegate) { delegate_ = delegate; }

private:
    TVKDeviceQueueSearcher(TVKQueueMatchingBlock matchingBlock,
                           TVKDeviceQueuesProvider::LoaderFactory loaderFactory,
                           std::shared_ptr<IPrintSystemBackend> backend, Seconds pollInterval);
    void startFetchQueues();
    void didLoadQueues(const QStringList &names, const std::optional<Error> &error);
    // Reads the queues of the names and their PPD facts on the worker queue, then processes them.
    void readQueues(const QSet<QString> &names);
    void processQueues(const QSet<QString> &names, const Result<TVKPrinterQueueSet> &listed);
    // Releases the loader (inside its own report) and schedules the next poll.
    void finishPoll();
    void setTarget(const TVKPrinterQueueRef &queue, TVKQueueMatchResult match);
    void notifyTargetChange();
    // A failed poll: logged when the server was read before, told to the delegate every time.
    void reportFailure(const Error &error);
    // A good poll after failed ones is logged.
    void noteReadable();

    TVKQueueMatchingBlock matchingBlock_;
    TVKDeviceQueuesProvider::LoaderFactory loaderFactory_;
    std::shared_ptr<IPrintSystemBackend> backend_;
    Seconds pollInterval_;
    TVKPrinterQueueRef targetQueue_;
    TVKQueueMatchResult matchResult_ = TVKQueueMatchNone;
    QSet<QString> lastDiscovededQueueIDs_;
    std::optional<QSet<QString>> foundQueueIDs_;
    std::shared_ptr<TVKDeviceQueuesLoader> queuesLoader_;
    std::shared_ptr<RunLoopTimer> queuesTrackingTimer_;
    // A read of the worker queue is under way; its poll's number (stopTracking counts on).
    bool reading_ = false;
    quint64 tracking_ = 0;
    // The last poll failed (the log has said so).
    bool failing_ = false;
    TVKDeviceQueueSearcherDelegate *delegate_ = nullptr;
};

} // namespace pravon
