// The shared cache of the local print server's queues: loads the queue names once (waiting at
// most kLoadTimeout for them), turns them into print queues and keeps the set until it is
// cleared; each caller filters the cached set with its device's queue-matching block.
//
// A load lists the queues without their PPD facts; a request with a matching block reads those
// of the queues the block needs (TVKPrinterQueue::queuesNeedingPPDFacts; on the provider's queue,
// side by side) before the block judges the queues, and a cached queue keeps them, so each queue's
// PPD is read once until the cache is cleared (a PPD that could not be read is tried again by the
// next request). The queues of a request without a block have the facts only that an earlier
// request read.
//
// A load that times out or fails is not cached: the caller gets the last loaded set (none
// before the first load), the failure is logged, and the next request loads again.
//
// Threads: callable from any thread; every load and clearing runs on the serial queue
// "com.qz.queueNamesLoading" (the synchronous forms wait for it). A load spins the run loop of
// the queue's thread while the loader answers there. Owns the cached set and the queue.
#pragma once

#include "base/core/TVKCancellationToken.h"
#include "platform/foundation/Duration.h"
#include "platform/print/IPrintSystemBackend.h"
#include "printqueues/inventory/TVKDeviceQueuesLoader.h"
#include "printqueues/queue/TVKPrinterQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class DispatchQueue;

class TVKDeviceQueuesProvider {
public:
    using LoaderFactory =
        std::function<std::shared_ptr<TVKDeviceQueuesLoader>(TVKDeviceQueuesLoader::Completion completion)>;
    using QueuesCompletion = std::function<void(const TVKPrinterQueueSet &queues)>;
    static constexpr Seconds kLoadTimeout{3.0};
    static inline const QString QueueLabel = QStringLiteral("com.qz.queueNamesLoading");

    static std::shared_ptr<TVKDeviceQueuesProvider> defaultProvider();

    // Empty factory: TVKDeviceQueuesLoader::loaderWithCompletionBlock; null backend: the shared
    // print system.
    explicit TVKDeviceQueuesProvider(LoaderFactory loaderFactory = {},
                                     std::shared_ptr<IPrintSystemBackend> backend = nullptr,
                                     Seconds loadTimeout = kLoadTimeout);
    // Marks the provider shut down and waits for the work on its queue to end.
    ~TVKDeviceQueuesProvider();
    TVKDeviceQueuesProvider(const TVKDeviceQueuesProvider &) = delete;
    TVKDeviceQueuesProvider &operator=(const TVKDeviceQueuesProvider &) = delete;

    // The queues for which the block answers a non-zero class; all of them without a block.
    // Blocks the caller up to about kLoadTimeout when the list must be loaded.
    TVKPrinterQueueSet obtainAvailableQueuesWithMatchingBlock(const TVKQueueMatchingBlock &block);
    TVKPrinterQueueSet obtainAvailableQueues();
    // Drops the cached set, so that the next request loads the list again.
    void clearAvailableQueueNames();
    // The asynchronous forms: the completion runs on the provider's queue, unless the provider
    // is shut down or the token cancelled by then.
    void startObtainingOfAvailableQueuesWithCompletion(QueuesCompletion completion,
                                                       std::shared_ptr<TVKCancellationToken> token);
    void startObtainingOfAvailableQueuesWithMatchingBlock(TVKQueueMatchingBlock block, QueuesCompletion completion,
                                                          std::shared_ptr<TVKCancellationToken> token);

    // The queues for which the block answers a non-zero class (all without a block); reads
    // nothing, so a block that reads PPD facts is given queues whose facts were read.
    static TVKPrinterQueueSet filteredQueues(const TVKPrinterQueueSet &queues, const TVKQueueMatchingBlock &block);
    // The load itself; on the provider's queue only.
    TVKPrinterQueueSet retrieveQueuesWithCancellationToken(const std::shared_ptr<TVKCancellationToken> &token);

    bool isShutDown() const { return shutDown_.load(); }
    // Whether a set is cached (on the provider's queue, or after a synchronous call returned).
    bool hasAvailableQueues() const { return availableQueues_.has_value(); }
    // Whether the last load failed (timed out, or the server or the lookup failed).
    bool lastLoadFailed() const { return lastLoadFailed_.load(); }

private:
    LoaderFactory loaderFactory_;
    std::shared_ptr<IPrintSystemBackend> backend_;
    Seconds loadTimeout_;
    std::shared_ptr<DispatchQueue> dispatchQueue_;
    std::optional<TVKPrinterQueueSet> availableQueues_;
    // The set of the last load that succeeded; answered while a load fails.
    std::optional<TVKPrinterQueueSet> lastLoadedQueues_;
    std::atomic<bool> shutDown_{false};
    std::atomic<bool> lastLoadFailed_{false};
};

} // namespace pravon
