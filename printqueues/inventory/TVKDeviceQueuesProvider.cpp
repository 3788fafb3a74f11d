/*
 * Serves print queues from a cache that is filled on demand. A request goes to the serial queue,
 * where a filled cache answers at once; otherwise a loader is started, the thread's run loop is
 * turned until it reports, and the reported names pick the queues out of the print system's
 * printer list. Loading and clearing run one after the other on that queue, so the cached sets
 * have no lock. With a matching block, the PPD facts it needs must be read before it grades the
 * queues.
 */
#include "printqueues/inventory/TVKDeviceQueuesProvider.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"

namespace pravon {

std::shared_ptr<TVKDeviceQueuesProvider> TVKDeviceQueuesProvider::defaultProvider() {
    // Lives for the process: not torn down while the dispatch queues end at exit.
    static auto *provider = new std::shared_ptr<TVKDeviceQueuesProvider>(std::make_shared<TVKDeviceQueuesProvider>());
    return *provider;
}

TVKDeviceQueuesProvider::TVKDeviceQueuesProvider(LoaderFactory loaderFactory,
                                                 std::shared_ptr<IPrintSystemBackend> backend, Seconds loadTimeout)
    : loaderFactory_(loaderFactory ? std::move(loaderFactory) : LoaderFactory(&TVKDeviceQueuesLoader::loaderWithCompletionBlock)),
      backend_(std::move(backend)), loadTimeout_(loadTimeout), dispatchQueue_(DispatchQueue::makeSerial(QueueLabel)) {}

// Queued requests capture a bare this, so the empty sync holds the destruction back until they
// have run. The flag goes up first, so that a waiting load leaves its loop and a request that has
// not passed its last check ends without calling its completion.
TVKDeviceQueuesProvider::~TVKDeviceQueuesProvider() {
    shutDown_.store(true);
    dispatchQueue_->sync([] {});
}

TVKPrinterQueueSet TVKDeviceQueuesProvider::filteredQueues(const TVKPrinterQueueSet &queues,
                                                           const TVKQueueMatchingBlock &block) {
    if (!block)
        return queues;
    TVKPrinterQueueSet result;
    for (const TVKPrinterQueueRef &queue : queues)
        if (queue && block(*queue) != TVKQueueMatchNone)
            result.push_back(queue);
    return result;
}

TVKPrinterQueueSet TVKDeviceQueuesProvider::obtainAvailableQueuesWithMatchingBlock(const TVKQueueMatchingBlock &block) {
    // The facts are read on the provider's queue, those of the queues the block needs only; the
    // block judges on the caller's thread.
    TVKPrinterQueueSet queues;
    dispatchQueue_->sync([&] { queues = retrieveQueuesWithCancellationToken(nullptr); });
    if (!block)
        return queues;
    // A clear may run between the two visits to the serial queue; this call goes on with the set
    // it already took.
    const TVKPrinterQueueSet needing = TVKPrinterQueue::queuesNeedingPPDFacts(queues, block);
    if (!needing.empty())
        dispatchQueue_->sync([&] { TVKPrinterQueue::readPPDFacts(needing); });
    return filteredQueues(queues, block);
}

TVKPrinterQueueSet TVKDeviceQueuesProvider::obtainAvailableQueues() {
    TVKPrinterQueueSet queues;
    dispatchQueue_->sync([&] { queues = retrieveQueuesWithCancellationToken(nullptr); });
    return queues;
}

void TVKDeviceQueuesProvider::clearAvailableQueueNames() {
    // The last loaded set survives a clear and is the answer should the next load fail.
    dispatchQueue_->sync([this] { availableQueues_.reset(); });
}

void TVKDeviceQueuesProvider::startObtainingOfAvailableQueuesWithCompletion(
    QueuesCompletion completion, std::shared_ptr<TVKCancellationToken> token) {
    startObtainingOfAvailableQueuesWithMatchingBlock({}, std::move(completion), std::move(token));
}

void TVKDeviceQueuesProvider::startObtainingOfAvailableQueuesWithMatchingBlock(
    TVKQueueMatchingBlock block, QueuesCompletion completion, std::shared_ptr<TVKCancellationToken> token) {
    dispatchQueue_->async([this, block = std::move(block), completion = std::move(completion), token] {
        const TVKPrinterQueueSet queues = retrieveQueuesWithCancellationToken(token);
        // Without a completion the load still runs and fills the cache, but the PPD reads are
        // skipped.
        if (isShutDown() || (token && token->isCancelled()) || !completion)
            return;
        // A cached queue keeps its facts: they are read once for every caller, and only for the
        // queues the block needs.
        if (block)
            TVKPrinterQueue::readPPDFacts(TVKPrinterQueue::queuesNeedingPPDFacts(queues, block));
        if (isShutDown() || (token && token->isCancelled()))
            return;
        // The block runs on the provider's queue here, not on the caller's thread as in the
        // synchronous form.
        completion(filteredQueues(queues, block));
    });
}

TVKPrinterQueueSet
TVKDeviceQueuesProvider::retrieveQueuesWithCancellationToken(const std::shared_ptr<TVKCancellationToken> &token) {
    if (availableQueues_)
        return *availableQueues_;

    struct Outcome {
        bool finished = false;
        QStringList names;
        std::optional<Error> error;
    };
    // Shared with the completion, so that an answer coming after the wait has ended writes to live
    // memory and not to a finished stack frame.
    auto outcome = std::make_shared<Outcome>();
    const std::shared_ptr<TVKDeviceQueuesLoader> loader =
        loaderFactory_([outcome](const QStringList &names, const std::optional<Error> &error) {
            outcome->finished = true;
            outcome->names = names;
            outcome->error = error;
        });
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    if (loader)
        loader->scheduleQueuesLoading();
    // Fixed once, so that wake-ups do not prolong the wait: with 3 s allowed, a wake-up after 2 s
    // leaves 1 s.
    const RunLoop::TimePoint deadline =
        RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(loadTimeout_);
    while (loader && !outcome->finished && !isShutDown() && !(token && token->isCancelled()) &&
           RunLoop::Clock::now() < deadline)
        runLoop->runOnce(deadline);
    if (loader)
        loader->cancelQueuesLoading();

    std::optional<Error> failure;
    if (!loader)
        failure = Error::make(PrintSystemErrorDomain, -1, QStringLiteral("No queue loader"));
    else if (!outcome->finished)
        failure = Error::make(PrintSystemErrorDomain, -1,
                              QStringLiteral("The print server did not list its queues within %1 s")
                                  .arg(loadTimeout_.count()));
    else if (outcome->error)
        failure = outcome->error;

    std::optional<TVKPrinterQueueSet> loaded;
    if (!failure) {
        // An empty list is a good load: the empty set is cached and the printer list is not asked
        // for.
        if (outcome->names.isEmpty()) {
            loaded = TVKPrinterQueueSet();
        } else {
            const QSet<QString> identifiers(outcome->names.cbegin(), outcome->names.cend());
            Result<std::vector<PrintSystemPrinter>> printers = TVKPrinterQueue::createPrintersList(backend_);
            if (printers)
                loaded = TVKPrinterQueue::queuesFromPrintersList(printers.value(), identifiers, backend_);
            else
                failure = printers.error();
        }
    }
    if (loaded) {
        lastLoadFailed_.store(false);
        // A finished load is cached even if its token was cancelled meanwhile, as later requests
        // can use it.
        if (!isShutDown()) {
            availableQueues_ = loaded;
            lastLoadedQueues_ = loaded;
        }
        return *loaded;
    }
    // A wait cut short by a cancel also has a failure set by now, but it says nothing about the
    // server, so it is neither logged nor counted.
    const bool cancelled = (token && token->isCancelled()) || isShutDown();
    if (!cancelled) {
        lastLoadFailed_.store(true);
        TVKLog(LogLevel::Error, "[TVKDeviceQueuesProvider] - Loading the print queues failed: %@", failure->toString());
    }
    return lastLoadedQueues_.value_or(TVKPrinterQueueSet());
}

} // namespace pravon
