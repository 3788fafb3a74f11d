#include "printqueues/inventory/TVKDeviceQueueSearcher.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"

#include <algorithm>

namespace pravon {

std::shared_ptr<TVKDeviceQueueSearcher>
TVKDeviceQueueSearcher::make(TVKQueueMatchingBlock matchingBlock,
                             TVKDeviceQueuesProvider::LoaderFactory loaderFactory,
                             std::shared_ptr<IPrintSystemBackend> backend, Seconds pollInterval) {
    return std::shared_ptr<TVKDeviceQueueSearcher>(new TVKDeviceQueueSearcher(
        std::move(matchingBlock), std::move(loaderFactory), std::move(backend), pollInterval));
}

TVKDeviceQueueSearcher::TVKDeviceQueueSearcher(TVKQueueMatchingBlock matchingBlock,
                                               TVKDeviceQueuesProvider::LoaderFactory loaderFactory,
                                               std::shared_ptr<IPrintSystemBackend> backend, Seconds pollInterval)
    : loaderFactory_(loaderFactory ? std::move(loaderFactory)
                                   : TVKDeviceQueuesProvider::LoaderFactory(
                                         &TVKDeviceQueuesLoader::loaderWithCompletionBlock)),
      backend_(std::move(backend)), pollInterval_(pollInterval) {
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
    foundQueueIDs_.reset();
    targetQueue_.reset();
    matchResult_ = TVKQueueMatchNone;
    reading_ = false;
    ++tracking_;
}

void TVKDeviceQueueSearcher::startFetchQueues() {
    std::weak_ptr<TVKDeviceQueueSearcher> weak = weak_from_this();
    queuesLoader_ = loaderFactory_([weak](const QStringList &names, const std::optional<Error> &error) {
        if (const auto self = weak.lock())
            self->didLoadQueues(names, error);
    });
    if (queuesTrackingTimer_) {
        queuesTrackingTimer_->invalidate();
        queuesTrackingTimer_.reset();
    }
    if (queuesLoader_)
        queuesLoader_->scheduleQueuesLoading();
}

void TVKDeviceQueueSearcher::didLoadQueues(const QStringList &names, const std::optional<Error> &error) {
    const std::shared_ptr<TVKDeviceQueuesLoader> answering = queuesLoader_;
    if (error) {
        // A failed load says nothing about the queues: the target and the names stay.
        reportFailure(*error);
    } else {
        const QSet<QString> loaded(names.cbegin(), names.cend());
        if (targetQueue_ && matchResult_ == TVKQueueMatchThisDevice && loaded.contains(targetQueue_->identifier())) {
            noteReadable();
            lastDiscovededQueueIDs_ = loaded;
        } else {
            // The queues are read on the worker queue; the poll goes on when they are back.
            if (answering && queuesLoader_ == answering) {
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

void TVKDeviceQueueSearcher::finishPoll() {
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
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

void TVKDeviceQueueSearcher::readQueues(const QSet<QString> &names) {
    // One worker for every searcher, for the life of the program.
    static const auto *worker =
        new std::shared_ptr<DispatchQueue>(DispatchQueue::makeSerial(QStringLiteral("com.qz.queueFactsReading")));
    reading_ = true;
    const quint64 tracking = tracking_;
    const std::weak_ptr<TVKDeviceQueueSearcher> weak = weak_from_this();
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    (*worker)->async([weak, tracking, names, backend = backend_, runLoop] {
        Result<TVKPrinterQueueSet> listed = TVKPrinterQueueSet();
        Result<std::vector<PrintSystemPrinter>> printers = TVKPrinterQueue::createPrintersList(backend);
        if (printers) {
            TVKPrinterQueueSet queues = TVKPrinterQueue::queuesFromPrintersList(printers.value(), names, backend);
            TVKPrinterQueue::readPPDFacts(queues);
            listed = std::move(queues);
        } else {
            listed = printers.error();
        }
        runLoop->perform([weak, tracking, names, listed] {
            const auto self = weak.lock();
            if (!self || self->tracking_ != tracking || !self->reading_)
                return;
            // Still tracking while the delegate hears of it: it may stop (and start) the searcher.
            self->processQueues(names, listed);
            if (self->tracking_ != tracking)
                return;
            self->reading_ = false;
            self->finishPoll();
        });
    });
}

void TVKDeviceQueueSearcher::setTarget(const TVKPrinterQueueRef &queue, TVKQueueMatchResult match) {
    targetQueue_ = queue;
    matchResult_ = queue ? match : TVKQueueMatchNone;
}

void TVKDeviceQueueSearcher::reportFailure(const Error &error) {
    if (!failing_)
        TVKLog(LogLevel::Warning, "[TVKDeviceQueueSearcher] - Reading the print queues failed: %@",
               error.toString());
    failing_ = true;
    if (delegate_)
        delegate_->deviceQueueSearcherDidFailToLoadQueues(*this, TVKPrintQueueFailure::ofPrintServerError(error));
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

void TVKDeviceQueueSearcher::processQueues(const QSet<QString> &names, const Result<TVKPrinterQueueSet> &listed) {
    // A print system that cannot be read says nothing about the queues either.
    if (!listed) {
        reportFailure(listed.error());
        return;
    }
    noteReadable();
    lastDiscovededQueueIDs_ = names;
    TVKQueueMatchResult match = TVKQueueMatchNone;
    const std::optional<TVKPrinterQueueSet> selected =
        TVKPrinterQueue::selectQueuesFromSet(listed.value(), matchingBlock_, &match);

    if (targetQueue_) {
        if (!selected || selected->empty()) {
            setTarget(nullptr, TVKQueueMatchNone);
            notifyTargetChange();
            return;
        }
        if (match == TVKQueueMatchThisDevice) {
            setTarget(selected->front(), match);
            notifyTargetChange();
            return;
        }
        const QString current = targetQueue_->identifier();
        if (std::any_of(selected->cbegin(), selected->cend(),
                        [&](const TVKPrinterQueueRef &q) { return q->identifier() == current; }))
            return;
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
        setTarget(*best, match);
        notifyTargetChange();
        return;
    }
    if (!foundQueueIDs_) {
        foundQueueIDs_ = names;
        notifyTargetChange();
        return;
    }
    const QSet<QString> added = QSet<QString>(names).subtract(*foundQueueIDs_);
    if (!added.isEmpty() && delegate_)
        delegate_->deviceQueueSearcherDidFoundAddedNonTargetQueues(*this, added);
    foundQueueIDs_ = names;
}

} // namespace pravon
