// Follows one device's print queues while it is set up: polls the local print server's queue
// names (one load, then the next one second after its answer), grades the queues with the
// device's queue-matching block, keeps the chosen target queue with its match class, and tells
// its delegate when the target changes and, while there is no target, which queue names appeared
// since the last poll. A poll whose load failed (the print server refused, dropped the connection
// or turned the request away) keeps the target and the names, tells the delegate of the failure
// (as a TVKPrintQueueFailure) on its own report, and the polling goes on. The log hears of the
// change only: the first failed poll, and the first good one after failures.
//
// A poll reads the PPDs (driver files) only of the queues the block cannot judge without them
// (TVKPrinterQueue::queuesNeedingPPDFacts), side by side. A queue whose PPD could not be read is
// judged with its facts unknown (its driver origin is not known: isDriverOriginKnown), so the
// device's queue is still found by its device URI, and the poll tells the delegate of the print
// server's failure (subject DriverFiles); the next poll reads that PPD again and tells the target
// change once it is read. A poll is bounded as a whole (pollTimeLimit, from the names' answer):
// one that the print server has not answered by then is told as the print server's failure
// (unreachable; subject QueueList or DriverFiles, by what it waited for), its late answer is
// dropped, and the polling goes on.
//
// Threads: lives on one thread (the main thread in the program); the loader's answers, the timer
// and the delegate calls come on that thread's run loop. The queue list and the queues' PPDs are
// read on the concurrent worker queue "com.qz.queueFactsReading", and the poll goes on on the
// searcher's thread with what was read, where the block judges the queues; a read that comes
// back after stopTracking or after the poll's time limit is dropped. Owns the loader of the running poll and
// the timer to the next one; the delegate is not owned (its holder clears it).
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

class DispatchQueue;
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
    // The longest one poll waits for the print server (the queue choice's limit).
    static constexpr Seconds kPollTimeLimit{20.0};

    // Empty factory: TVKDeviceQueuesLoader::loaderWithCompletionBlock; null backend: the shared
    // print system. `pollInterval`: the wait from a load's answer to the next load.
    static std::shared_ptr<TVKDeviceQueueSearcher>
    make(TVKQueueMatchingBlock matchingBlock, TVKDeviceQueuesProvider::LoaderFactory loaderFactory = {},
         std::shared_ptr<IPrintSystemBackend> backend = nullptr, Seconds pollInterval = kPollInterval,
         Seconds pollTimeLimit = kPollTimeLimit);
    ~TVKDeviceQueueSearcher();
    TVKDeviceQueueSearcher(const TVKDeviceQueueSearcher &) = delete;
    TVKDeviceQueueSearcher &operator=(const TVKDeviceQueueSearcher &) = delete;

    // The worker pool on which the queue searchers read the print server.
    static const std::shared_ptr<DispatchQueue> &readingQueue();

    // Nothing while tracking.
    void startTracking();
    // Nothing while not tracking; otherwise drops the loader and the timer, the remembered names,
    // the target and the match class. The last poll's names stay.
    void stopTracking();
    bool isTracking() const { return queuesLoader_ || queuesTrackingTimer_ || reading_; }
    // While tracking and waiting for the next poll, starts it at once (a retry after a failure);
    // nothing while a poll runs or when not tracking.
    void retryNow();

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
                           std::shared_ptr<IPrintSystemBackend> backend, Seconds pollInterval,
                           Seconds pollTimeLimit);
    void startFetchQueues();
    void didLoadQueues(const QStringList &names, const std::optional<Error> &error);
    // Reads the queues of the names on the worker queue, then the PPDs of those the block needs,
    // then processes them; within the poll's time limit.
    void readQueues(const QSet<QString> &names);
    void readNeededPPDs(const QSet<QString> &names, const TVKPrinterQueueSet &listed, quint64 poll);
    // `ppdFailure`: a PPD that could not be read (those queues are judged with unknown facts).
    void processQueues(const QSet<QString> &names, const Result<TVKPrinterQueueSet> &listed,
                       const std::optional<Error> &ppdFailure = std::nullopt);
    // Whether the answer of the read of `poll` still counts.
    bool isCurrentRead(quint64 poll) const { return reading_ && readNumber_ == poll; }
    // Grades the listed queues and updates the target (the rule of processQueues).
    // `complete`: every PPD needed was read (else a poll without a target tells nothing).
    void judgeQueues(const QSet<QString> &names, const TVKPrinterQueueSet &listed, bool complete);
    // Ends a read: processes it and schedules the next poll.
    void endRead(quint64 poll);
    void readTimedOut(quint64 poll);
    // Releases the loader (inside its own report) and schedules the next poll.
    void finishPoll();
    void setTarget(const TVKPrinterQueueRef &queue, TVKQueueMatchResult match);
    void notifyTargetChange();
    // A failed poll: logged when the server was read before, told to the delegate every time.
    void reportFailure(const Error &error,
                       TVKPrintQueueFailureSubject subject = TVKPrintQueueFailureSubject::QueueList);
    // A good poll after failed ones is logged.
    void noteReadable();

    TVKQueueMatchingBlock matchingBlock_;
    TVKDeviceQueuesProvider::LoaderFactory loaderFactory_;
    std::shared_ptr<IPrintSystemBackend> backend_;
    Seconds pollInterval_;
    Seconds pollTimeLimit_;
    TVKPrinterQueueRef targetQueue_;
    TVKQueueMatchResult matchResult_ = TVKQueueMatchNone;
    QSet<QString> lastDiscovededQueueIDs_;
    std::optional<QSet<QString>> foundQueueIDs_;
    std::shared_ptr<TVKDeviceQueuesLoader> queuesLoader_;
    std::shared_ptr<RunLoopTimer> queuesTrackingTimer_;
    // A read of the worker queue is under way; its poll's number (stopTracking counts on).
    bool reading_ = false;
    quint64 tracking_ = 0;
    // Counts reads: the answer of an older one (stopped, or past its limit) is dropped.
    quint64 readNumber_ = 0;
    // What the running read waits for: the queue list, or the PPDs.
    TVKPrintQueueFailureSubject readStage_ = TVKPrintQueueFailureSubject::QueueList;
    std::shared_ptr<RunLoopTimer> readLimitTimer_;
    // The last poll failed (the log has said so).
    bool failing_ = false;
    TVKDeviceQueueSearcherDelegate *delegate_ = nullptr;
};

} // namespace pravon
