/*
 * Polls the print queues to find and follow the one that belongs to a device. A poll loads the
 * queue names, reads the queues on a worker, reads the PPDs that the match needs, judges the
 * result and then sets a timer for the next poll. State and delegate are touched on the searcher's
 * run loop; the workers get copies and a weak reference. readNumber_ tells the polls apart, so
 * late results can be dropped, and tracking_ counts the stops, so that code which has just called
 * the delegate notices when it stopped the searcher.
 */
#include "printqueues/inventory/TVKDeviceQueueSearcher.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"

#include <algorithm>

namespace pravon {

std::shared_ptr<TVKDeviceQueueSearcher> TVKDeviceQueueSearcher::make(
    TVKQueueMatchingBlock matchingBlock, TVKDeviceQueuesProvider::LoaderFactory loaderFactory,
    std::shared_ptr<IPrintSystemBackend> backend, Seconds pollInterval, Seconds pollTimeLimit) {
    return std::shared_ptr<TVKDeviceQueueSearcher>(new TVKDeviceQueueSearcher(
        std::move(matchingBlock), std::move(loaderFactory), std::move(backend), pollInterval, pollTimeLimit));
}

// A null factory falls back to the standard loader, so startFetchQueues() can call loaderFactory_
// without a check.
TVKDeviceQueueSearcher::TVKDeviceQueueSearcher(TVKQueueMatchingBlock matchingBlock,
                                               TVKDeviceQueuesProvider::LoaderFactory loaderFactory,
                                               std::shared_ptr<IPrintSystemBackend> backend,
                                               Seconds pollInterval, Seconds pollTimeLimit)
    : loaderFactory_(loaderFactory ? std::move(loaderFactory)
                                   : TVKDeviceQueuesProvider::LoaderFactory(
                                         &TVKDeviceQueuesLoader::loaderWithCompletionBlock)),
      backend_(std::move(backend)), pollInterval_(pollInterval), pollTimeLimit_(pollTimeLimit) {
    // Without a block no queue belongs to the device.
    matchingBlock_ = matchingBlock
                         ? std::move(matchingBlock)
                         : TVKQueueMatchingBlock([](const TVKQueueFacts &) { return TVKQueueMatchNone; });
}

TVKDeviceQueueSearcher::~TVKDeviceQueueSearcher() {
    if (queuesLoader_)
        queuesLoader_->cancelQueuesLoading();
    if (queuesTrackingTimer_)
        queuesTrackingTimer_->invalidate();
    if (readLimitTimer_)
        readLimitTimer_->invalidate();
}

// Acts between two polls, while the timer for the next one is waiting. During a poll it does
// nothing, since that poll brings fresh results anyway.
void TVKDeviceQueueSearcher::retryNow() {
    if (!queuesTrackingTimer_ || queuesLoader_ || reading_)
        return;
    startFetchQueues();
}

void TVKDeviceQueueSearcher::startTracking() {
    if (isTracking())
        return;
    startFetchQueues();
}

void TVKDeviceQueueSearcher::stopTracking() {
    if (!isTracking())
        return;
    if (queuesLoader_) {
        queuesLoader_->cancelQueuesLoading();
        queuesLoader_.reset();
    }
    if (queuesTrackingTimer_) {
        queuesTrackingTimer_->invalidate();
        queuesTrackingTimer_.reset();
    }
    if (readLimitTimer_) {
        readLimitTimer_->invalidate();
        readLimitTimer_.reset();
    }
    // With the known names forgotten, the first complete poll without a target after a new start
    // is told to the delegate again.
    foundQueueIDs_.reset();
    targetQueue_.reset();
    matchResult_ = TVKQueueMatchNone;
    reading_ = false;
    // Both counters move on: tracking_ for callers that are still inside a delegate call,
    // readNumber_ for reads under way, whose poll number no longer equals it.
    ++tracking_;
    ++readNumber_;
}

void TVKDeviceQueueSearcher::startFetchQueues() {
    std::weak_ptr<TVKDeviceQueueSearcher> weak = weak_from_this();
    const quint64 poll = ++readNumber_;
    readStage_ = TVKPrintQueueFailureSubject::QueueList;
    // The loader is stored before it is scheduled, because didLoadQueues() compares queuesLoader_
    // with the loader that answered to see whether the poll is still its own.
    queuesLoader_ = loaderFactory_([weak](const QStringList &names, const std::optional<Error> &error) {
        if (const auto self = weak.lock())
            self->didLoadQueues(names, error);
    });
    if (queuesTrackingTimer_) {
        queuesTrackingTimer_->invalidate();
        queuesTrackingTimer_.reset();
    }
    // The whole poll, from the names to the PPDs, within its limit.
    if (readLimitTimer_)
        readLimitTimer_->invalidate();
    // The timer carries the number of its poll. Should it fire once a newer poll has begun, the
    // numbers differ and readTimedOut() does nothing.
    readLimitTimer_ = RunLoopTimer::scheduled(
        RunLoop::current(),
        RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(pollTimeLimit_),
        [weak, poll](RunLoopTimer &) {
            if (const auto self = weak.lock())
                self->readTimedOut(poll);
        });
    if (queuesLoader_)
        queuesLoader_->scheduleQueuesLoading();
}

void TVKDeviceQueueSearcher::didLoadQueues(const QStringList &names, const std::optional<Error> &error) {
    // Keeps the loader alive through its own callback, and serves afterwards to tell whether the
    // delegate has replaced or dropped it.
    const std::shared_ptr<TVKDeviceQueuesLoader> answering = queuesLoader_;
    if (error) {
        // A failed load says nothing about the queues: the target and the names stay.
        reportFailure(*error);
    } else {
        // A target that surely is this device, with its driver known and its name still listed,
        // needs no new reading: the poll ends with the names alone. Otherwise the queues are read
        // and judged anew.
        const QSet<QString> loaded(names.cbegin(), names.cend());
        // A target whose PPD is not read yet is read again.
        if (targetQueue_ && matchResult_ == TVKQueueMatchThisDevice && targetQueue_->isDriverOriginKnown() &&
            loaded.contains(targetQueue_->identifier())) {
            noteReadable();
            lastDiscovededQueueIDs_ = loaded;
        } else {
            // The queues are read on the worker queue; the poll goes on when they are back.
            if (answering && queuesLoader_ == answering) {
                // The loader is finished before the reading starts; from here on reading_ marks
                // the poll as running. The run loop holds the last reference, because this code is
                // still called from inside the loader.
                const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
                std::shared_ptr<TVKDeviceQueuesLoader> finished = std::move(queuesLoader_);
                queuesLoader_.reset();
                finished->cancelQueuesLoading();
                runLoop->perform([finished] {});
            }
            readQueues(loaded);
            return;
        }
    }
    // The delegate may have stopped (and started) the searcher.
    if (!answering || queuesLoader_ != answering)
        return;
    finishPoll();
}

// Ends a poll and sets the next one. The interval counts from the end of the poll, so polls do not
// overlap: with an interval of 5 s and a poll that takes 2 s, polls start 7 s apart.
void TVKDeviceQueueSearcher::finishPoll() {
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    if (readLimitTimer_) {
        readLimitTimer_->invalidate();
        readLimitTimer_.reset();
    }
    if (queuesLoader_) {
        // The loader is inside its own report: it is released once the run loop is back in control.
        std::shared_ptr<TVKDeviceQueuesLoader> finished = std::move(queuesLoader_);
        queuesLoader_.reset();
        finished->cancelQueuesLoading();
        runLoop->perform([finished] {});
    }
    std::weak_ptr<TVKDeviceQueueSearcher> weak = weak_from_this();
    queuesTrackingTimer_ = RunLoopTimer::scheduled(
        runLoop, RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(pollInterval_),
        [weak](RunLoopTimer &) {
            if (const auto self = weak.lock())
                self->startFetchQueues();
        });
}

const std::shared_ptr<DispatchQueue> &TVKDeviceQueueSearcher::readingQueue() {
    // For the life of the program: a stalled server holds only the reads that wait on it.
    static const auto *worker = new std::shared_ptr<DispatchQueue>(
        DispatchQueue::makeConcurrent(QStringLiteral("com.qz.queueFactsReading")));
    return *worker;
}

void TVKDeviceQueueSearcher::readQueues(const QSet<QString> &names) {
    // Stands in for the loader, which is gone by now: without it retryNow() would not see a
    // running poll, and the time limit would take the poll as ended.
    reading_ = true;
    const quint64 poll = readNumber_;
    const std::weak_ptr<TVKDeviceQueueSearcher> weak = weak_from_this();
    // Taken here, as on the worker the current run loop would not be the searcher's.
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    readingQueue()->async([weak, poll, names, backend = backend_, runLoop] {
        Result<TVKPrinterQueueSet> listed = TVKPrinterQueueSet();
        Result<std::vector<PrintSystemPrinter>> printers = TVKPrinterQueue::createPrintersList(backend);
        if (printers)
            listed = TVKPrinterQueue::queuesFromPrintersList(printers.value(), names, backend);
        else
            listed = printers.error();
        runLoop->perform([weak, poll, names, listed] {
            // Locked here and not on the worker, so the worker never holds the searcher and cannot
            // be the thread that destroys it.
            const auto self = weak.lock();
            if (!self || !self->isCurrentRead(poll))
                return;
            if (!listed) {
                // A failed listing still goes through processQueues(), which reports it, and the
                // poll ends normally, so the next one is scheduled.
                self->processQueues(names, listed);
                self->endRead(poll);
                return;
            }
            self->readNeededPPDs(names, listed.value(), poll);
        });
    });
}

// Second stage of a read. The matching block picks the queues whose PPDs it needs; if there are
// none, the queues are judged at once without another trip to the worker.
void TVKDeviceQueueSearcher::readNeededPPDs(const QSet<QString> &names, const TVKPrinterQueueSet &listed,
                                            quint64 poll) {
    // The block runs here, on the searcher's thread: it reads the device's state.
    const TVKPrinterQueueSet needing = TVKPrinterQueue::queuesNeedingPPDFacts(listed, matchingBlock_);
    if (needing.empty()) {
        processQueues(names, listed);
        endRead(poll);
        return;
    }
    // From here a time-out is told as one of the driver files. The limit timer is not set again:
    // both stages share the one limit of the poll.
    readStage_ = TVKPrintQueueFailureSubject::DriverFiles;
    const std::weak_ptr<TVKDeviceQueueSearcher> weak = weak_from_this();
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    readingQueue()->async([weak, poll, names, listed, needing, runLoop] {
        const std::optional<Error> failure = TVKPrinterQueue::readPPDFacts(needing);
        runLoop->perform([weak, poll, names, listed, failure] {
            const auto self = weak.lock();
            if (!self || !self->isCurrentRead(poll))
                return;
            self->processQueues(names, listed, failure);
            self->endRead(poll);
        });
    });
}

void TVKDeviceQueueSearcher::endRead(quint64 poll) {
    // The delegate may have stopped (and started) the searcher meanwhile.
    if (!isCurrentRead(poll))
        return;
    reading_ = false;
    finishPoll();
}

void TVKDeviceQueueSearcher::readTimedOut(quint64 poll) {
    // Nothing to give up when a newer poll has begun or when this one has neither a loader nor a
    // read under way.
    if (readNumber_ != poll || (!reading_ && !queuesLoader_))
        return;
    // The late answer is dropped (the poll ends here); the target and the names stay those of
    // the last good poll.
    const Error error = Error::make(
        PrintSystemErrorDomain, -1,
        readStage_ == TVKPrintQueueFailureSubject::DriverFiles
            ? QStringLiteral("No answer for the queues' PPDs within %1 s").arg(pollTimeLimit_.count())
            : QStringLiteral("No queue list within %1 s").arg(pollTimeLimit_.count()));
    if (queuesLoader_) {
        // The names never came: the loader is given up.
        const std::shared_ptr<TVKDeviceQueuesLoader> loader = std::move(queuesLoader_);
        queuesLoader_.reset();
        loader->cancelQueuesLoading();
        // The delegate may stop or restart the searcher during the report. Finishing the poll
        // after that would set a timer for a run that has ended, or a second one beside the new
        // run's poll.
        const quint64 tracking = tracking_;
        reportFailure(error, readStage_);
        if (tracking_ == tracking && readNumber_ == poll && !queuesLoader_)
            finishPoll();
        return;
    }
    reportFailure(error, readStage_);
    endRead(poll);
}

// Keeps target and match in step: without a queue the match is none, whatever was passed.
void TVKDeviceQueueSearcher::setTarget(const TVKPrinterQueueRef &queue, TVKQueueMatchResult match) {
    targetQueue_ = queue;
    matchResult_ = queue ? match : TVKQueueMatchNone;
}

// Logs the first failure of a row but tells the delegate about each one: three failed polls in a
// row give one warning and three calls. noteReadable() ends the row.
void TVKDeviceQueueSearcher::reportFailure(const Error &error, TVKPrintQueueFailureSubject subject) {
    if (!failing_)
        TVKLog(LogLevel::Warning, "[TVKDeviceQueueSearcher] - Reading the print queues failed: %@",
               error.toString());
    failing_ = true;
    TVKPrintQueueFailure failure = TVKPrintQueueFailure::ofPrintServerError(error);
    failure.subject = subject;
    if (delegate_)
        delegate_->deviceQueueSearcherDidFailToLoadQueues(*this, failure);
}

void TVKDeviceQueueSearcher::noteReadable() {
    if (!failing_)
        return;
    failing_ = false;
    TVKLog(LogLevel::Info, "[TVKDeviceQueueSearcher] - The print queues can be read again");
}

void TVKDeviceQueueSearcher::notifyTargetChange() {
    if (delegate_)
        delegate_->deviceQueueSearcherDidFoundTargetQueueChange(*this);
}

void TVKDeviceQueueSearcher::processQueues(const QSet<QString> &names,
                                           const Result<TVKPrinterQueueSet> &listed,
                                           const std::optional<Error> &ppdFailure) {
    // A print system that cannot be read says nothing about the queues either.
    if (!listed) {
        reportFailure(listed.error());
        return;
    }
    if (ppdFailure) {
        // The queues are judged with what is known; the print server's failure is told after.
        const quint64 tracking = tracking_;
        judgeQueues(names, listed.value(), false);
        // If the delegate stopped the searcher while the queues were judged, the failure belongs
        // to a run that has ended and is not told.
        if (tracking_ == tracking)
            reportFailure(*ppdFailure, TVKPrintQueueFailureSubject::DriverFiles);
        return;
    }
    noteReadable();
    judgeQueues(names, listed.value(), true);
}

// Compares the matching queues with the present target. A sure match replaces it, a weaker one
// leaves it alone while it is still among the matches, and no match at all drops it. Without a
// target the best match is taken, or new queue names are told.
void TVKDeviceQueueSearcher::judgeQueues(const QSet<QString> &names, const TVKPrinterQueueSet &listed,
                                         bool complete) {
    lastDiscovededQueueIDs_ = names;
    TVKQueueMatchResult match = TVKQueueMatchNone;
    const std::optional<TVKPrinterQueueSet> selected =
        TVKPrinterQueue::selectQueuesFromSet(listed, matchingBlock_, &match);

    if (targetQueue_) {
        if (!selected || selected->empty()) {
            setTarget(nullptr, TVKQueueMatchNone);
            notifyTargetChange();
            return;
        }
        // This does not repeat at every poll: once such a target has its driver known,
        // didLoadQueues() ends the poll before it gets here.
        if (match == TVKQueueMatchThisDevice) {
            setTarget(selected->front(), match);
            notifyTargetChange();
            return;
        }
        // A weaker match must not make the target jump between queues: if A is the target and B
        // and A both match, A stays although B comes first.
        const QString current = targetQueue_->identifier();
        const auto same =
            std::find_if(selected->cbegin(), selected->cend(),
                         [&](const TVKPrinterQueueRef &q) { return q->identifier() == current; });
        if (same != selected->cend()) {
            // The same queue, whose driver is now known: told as a change.
            if (!targetQueue_->isDriverOriginKnown() && (*same)->isDriverOriginKnown()) {
                setTarget(*same, match);
                notifyTargetChange();
            }
            return;
        }
        setTarget(selected->front(), match);
        notifyTargetChange();
        return;
    }

    if (selected && !selected->empty()) {
        // The queue with the highest driver origin.
        const auto best = std::max_element(selected->cbegin(), selected->cend(),
                                           [](const TVKPrinterQueueRef &a, const TVKPrinterQueueRef &b) {
                                               return a->driverOrigin() < b->driverOrigin();
                                           });
        // Among equal origins the first one wins: with origins 1, 3 and 3 the second queue becomes
        // the target.
        setTarget(*best, match);
        notifyTargetChange();
        return;
    }
    // Without every PPD that was needed, no queue can be said to be missing: the first poll
    // without a target is told by a complete one.
    if (!complete)
        return;
    // The first complete poll without a target tells the delegate so, with the target still null,
    // and its names become the base for later comparisons.
    if (!foundQueueIDs_) {
        foundQueueIDs_ = names;
        notifyTargetChange();
        return;
    }
    // Names known from {A, B} and now {B, C} give {C} as added. A is dropped silently, and as the
    // new names become the base, it would count as added if it came back.
    const QSet<QString> added = QSet<QString>(names).subtract(*foundQueueIDs_);
    if (!added.isEmpty() && delegate_)
        delegate_->deviceQueueSearcherDidFoundAddedNonTargetQueues(*this, added);
    foundQueueIDs_ = names;
}

} // namespace pravon
