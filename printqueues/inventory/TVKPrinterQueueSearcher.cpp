/*
 * Keeps the details of the best matching print queue and reports queue names that were not there
 * at the last look, both on a repeating timer. A tick starts two independent jobs. One lists the
 * printers on a worker queue, comes back to the tracking thread to let the matching block judge,
 * and returns to the worker for PPDs and papers where needed. The other asks a loader for the
 * names and hands the new ones to the delegate. reading_ admits one listing at a time, and
 * readNumber_ tells a current answer from a stale one.
 */
#include "printqueues/inventory/TVKPrinterQueueSearcher.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "printqueues/inventory/TVKDeviceQueueSearcher.h"

#include <algorithm>

namespace pravon {

std::shared_ptr<TVKPrinterQueueSearcher>
TVKPrinterQueueSearcher::make(TVKQueueMatchingBlock matchingBlock,
                              TVKDeviceQueuesProvider::LoaderFactory loaderFactory,
                              std::shared_ptr<IPrintSystemBackend> backend, Seconds checkInterval) {
    return std::shared_ptr<TVKPrinterQueueSearcher>(new TVKPrinterQueueSearcher(
        std::move(matchingBlock), std::move(loaderFactory), std::move(backend), checkInterval));
}

TVKPrinterQueueSearcher::TVKPrinterQueueSearcher(TVKQueueMatchingBlock matchingBlock,
                                                 TVKDeviceQueuesProvider::LoaderFactory loaderFactory,
                                                 std::shared_ptr<IPrintSystemBackend> backend,
                                                 Seconds checkInterval)
    : URLMatchingBlock_(std::move(matchingBlock)),
      loaderFactory_(loaderFactory ? std::move(loaderFactory)
                                   : TVKDeviceQueuesProvider::LoaderFactory(
                                         &TVKDeviceQueuesLoader::loaderWithCompletionBlock)),
      backend_(std::move(backend)), checkInterval_(checkInterval) {}

// Answers still on their way hold weak references and find no searcher; the timer and the loader
// are ended here.
TVKPrinterQueueSearcher::~TVKPrinterQueueSearcher() {
    if (timer_)
        timer_->invalidate();
    if (queuesLoader_)
        queuesLoader_->cancelQueuesLoading();
}

void TVKPrinterQueueSearcher::startTracking() {
    if (timer_)
        return;
    std::weak_ptr<TVKPrinterQueueSearcher> weak = weak_from_this();
    const auto interval = std::chrono::duration_cast<RunLoopTimer::Duration>(checkInterval_);
    timer_ = RunLoopTimer::scheduled(
        RunLoop::current(), RunLoop::Clock::now() + interval,
        [weak](RunLoopTimer &) {
            if (const auto self = weak.lock())
                self->check();
        },
        interval);
    // The timer first fires one interval from now, so the first look is made by hand.
    check();
}

void TVKPrinterQueueSearcher::stopTracking() {
    if (!timer_)
        return;
    timer_->invalidate();
    timer_.reset();
    // After a restart there is no earlier list to compare with, so all names count as added again.
    queueIdentifiers_.reset();
    reading_ = false;
    // Makes a running read stale: if it was number 5, this gives 6 and a restart 7, so the answer
    // to 5 is dropped although reading_ is set again.
    ++readNumber_;
    if (queuesLoader_) {
        queuesLoader_->cancelQueuesLoading();
        queuesLoader_.reset();
    }
}

void TVKPrinterQueueSearcher::check() {
    updateTrackedQueue();
    checkForNewQueues();
}

void TVKPrinterQueueSearcher::updateTrackedQueue() {
    // A tick that finds the last read still running starts no second one, so slow reads do not
    // pile up.
    if (reading_)
        return;
    reading_ = true;
    const quint64 read = ++readNumber_;
    const std::weak_ptr<TVKPrinterQueueSearcher> weak = weak_from_this();
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    TVKDeviceQueueSearcher::readingQueue()->async([weak, read, runLoop, backend = backend_] {
        Result<std::vector<PrintSystemPrinter>> printers = TVKPrinterQueue::createPrintersList(backend);
        // Left without a value when the listing failed, which keeps the tracked queue; an empty
        // set means that there are no queues and clears it.
        std::optional<TVKPrinterQueueSet> queues;
        if (printers) {
            queues.emplace();
            for (const PrintSystemPrinter &printer : printers.value())
                queues->push_back(TVKPrinterQueue::make(printer, backend));
        } else {
            TVKLog(LogLevel::Warning, "[TVKPrinterQueueSearcher] - Reading the print queues failed: %@",
                   printers.error().toString());
        }
        runLoop->perform([weak, read, queues] {
            const auto self = weak.lock();
            // A stale answer leaves reading_ alone, since a newer read may own it; a current one
            // must clear it on its way out, or later ticks would read nothing.
            if (!self || !self->reading_ || self->readNumber_ != read)
                return;
            // A print system that cannot be read says nothing about the queues: the tracked one stays.
            if (!queues) {
                self->reading_ = false;
                return;
            }
            self->didListQueues(*queues, read);
        });
    });
}

void TVKPrinterQueueSearcher::didListQueues(const TVKPrinterQueueSet &queues, quint64 read) {
    // The block reads the device's state: it runs here.
    const TVKPrinterQueueSet needing = TVKPrinterQueue::queuesNeedingPPDFacts(queues, URLMatchingBlock_);
    if (needing.empty()) {
        chooseQueue(queues, read);
        return;
    }
    // reading_ stays set during this visit to the worker queue, so no tick starts another read in
    // between.
    const std::weak_ptr<TVKPrinterQueueSearcher> weak = weak_from_this();
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    TVKDeviceQueueSearcher::readingQueue()->async([weak, read, runLoop, queues, needing] {
        const std::optional<Error> failure = TVKPrinterQueue::readPPDFacts(needing);
        if (failure)
            TVKLog(LogLevel::Warning, "[TVKPrinterQueueSearcher] - Reading the queues' PPDs failed: %@",
                   failure->toString());
        runLoop->perform([weak, read, queues, failed = failure.has_value()] {
            const auto self = weak.lock();
            if (!self || !self->reading_ || self->readNumber_ != read)
                return;
            // Without the PPDs the queues cannot be judged: the tracked one stays.
            if (failed) {
                self->reading_ = false;
                return;
            }
            self->chooseQueue(queues, read);
        });
    });
}

void TVKPrinterQueueSearcher::chooseQueue(const TVKPrinterQueueSet &queues, quint64 read) {
    TVKQueueMatchResult match = TVKQueueMatchNone;
    const std::optional<TVKPrinterQueueSet> selected =
        TVKPrinterQueue::selectQueuesFromSet(queues, URLMatchingBlock_, &match);
    // Fax queues are removed after the selection, so a selection of fax queues alone leaves
    // nothing to track.
    TVKPrinterQueueSet candidates;
    if (selected)
        std::copy_if(selected->cbegin(), selected->cend(), std::back_inserter(candidates),
                     [](const TVKPrinterQueueRef &q) { return !q->isFax(); });
    if (candidates.empty()) {
        reading_ = false;
        clearTracked();
        return;
    }
    // Ascending by driver origin; among equals the tracked queue last, the others by identifier.
    const QString tracked = printQueueIdentifier_;
    // The last one wins. With origins 1, 2, 2 for queues a, b, c and b tracked, the order is a, c,
    // b and b stays; with a tracked it is a, b, c and c takes over, as the origin outranks the
    // tracked queue.
    std::sort(candidates.begin(), candidates.end(),
              [&](const TVKPrinterQueueRef &a, const TVKPrinterQueueRef &b) {
                  if (a->driverOrigin() != b->driverOrigin())
                      return a->driverOrigin() < b->driverOrigin();
                  const bool aTracked = a->identifier() == tracked;
                  const bool bTracked = b->identifier() == tracked;
                  if (aTracked != bTracked)
                      return bTracked;
                  return a->identifier() < b->identifier();
              });
    const TVKPrinterQueueRef chosen = candidates.back();
    // An unchanged choice ends the round without reading papers; the stored details stay as they
    // were when the queue was taken.
    if (chosen->identifier() == tracked) {
        reading_ = false;
        return;
    }
    // The papers are the print server's too.
    const std::weak_ptr<TVKPrinterQueueSearcher> weak = weak_from_this();
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    TVKDeviceQueueSearcher::readingQueue()->async([weak, read, runLoop, chosen, match] {
        QList<std::shared_ptr<TVKPaper>> papers = chosen->papers();
        runLoop->perform([weak, read, chosen, match, papers] {
            const auto self = weak.lock();
            if (!self || !self->reading_ || self->readNumber_ != read)
                return;
            self->reading_ = false;
            self->track(chosen, match, papers);
        });
    });
}

void TVKPrinterQueueSearcher::track(const TVKPrinterQueueRef &queue, TVKQueueMatchResult match,
                                    const QList<std::shared_ptr<TVKPaper>> &papers) {
    papers_ = papers;
    printerDriverOrigin_ = queue->driverOrigin();
    printQueueIdentifier_ = queue->identifier();
    printerURL_ = queue->deviceURI();
    printer_ = queue->name();
    matchResult_ = match;
}

void TVKPrinterQueueSearcher::clearTracked() {
    if (printQueueIdentifier_.isEmpty())
        return;
    printer_.clear();
    printerURL_.reset();
    papers_.clear();
    printerDriverOrigin_ = TVKDriverOriginNone;
    printQueueIdentifier_.clear();
    matchResult_ = TVKQueueMatchNone;
}

void TVKPrinterQueueSearcher::checkForNewQueues() {
    if (queuesLoader_)
        return;
    std::weak_ptr<TVKPrinterQueueSearcher> weak = weak_from_this();
    queuesLoader_ = loaderFactory_([weak](const QStringList &names, const std::optional<Error> &error) {
        const auto self = weak.lock();
        // stopTracking has let go of the loader, so a report that comes after it ends here.
        if (!self || !self->queuesLoader_)
            return;
        // The loader is inside its own report: it is released once the run loop is back.
        RunLoop::current()->perform([finished = std::move(self->queuesLoader_)] {});
        self->queuesLoader_.reset();
        // The names of the last good load stay, so the next good one is compared with those.
        if (error)
            return;
        const QSet<QString> seen(names.cbegin(), names.cend());
        QSet<QString> added = seen;
        // With A and B seen before and B and C now, C alone is added. The stored set is replaced,
        // not merged, so A counts as added if it comes back later.
        if (self->queueIdentifiers_)
            added.subtract(*self->queueIdentifiers_);
        // Stored before the delegate is called, so that a delegate that stops the tracking leaves
        // the names cleared.
        self->queueIdentifiers_ = seen;
        if (!added.isEmpty() && self->delegate_)
            self->delegate_->printQueueSearcherDidTrackQueueCreation(*self, added);
    });
    // If the factory gave no loader, nothing is held and the next tick asks it again.
    if (queuesLoader_)
        queuesLoader_->scheduleQueuesLoading();
}

} // namespace pravon
