#include "printqueues/inventory/TVKPrinterQueueSearcher.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/RunLoop.h"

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

TVKPrinterQueueSearcher::~TVKPrinterQueueSearcher() {
    if (timer_)
        timer_->invalidate();
    if (queuesLoader_)
        queuesLoader_->cancelQueuesLoading();
}

void TVKPrinterQueueSearcher::startTracking() {
    if (timer_)
        return;
    updateTrackedQueue();
    checkForNewQueues();
    std::weak_ptr<TVKPrinterQueueSearcher> weak = weak_from_this();
    const auto interval = std::chrono::duration_cast<RunLoopTimer::Duration>(checkInterval_);
    timer_ = RunLoopTimer::scheduled(
        RunLoop::current(), RunLoop::Clock::now() + interval,
        [weak](RunLoopTimer &) {
            if (const auto self = weak.lock()) {
                self->updateTrackedQueue();
                self->checkForNewQueues();
            }
        },
        interval);
}

void TVKPrinterQueueSearcher::stopTracking() {
    if (!timer_)
        return;
    timer_->invalidate();
    timer_.reset();
    queueIdentifiers_.reset();
    if (queuesLoader_) {
        queuesLoader_->cancelQueuesLoading();
        queuesLoader_.reset();
    }
}

void TVKPrinterQueueSearcher::updateTrackedQueue() {
    // A print system that cannot be read says nothing about the queues: the tracked one stays.
    Result<std::vector<PrintSystemPrinter>> printers = TVKPrinterQueue::createPrintersList(backend_);
    if (!printers) {
        TVKLog(LogLevel::Warning, "[TVKPrinterQueueSearcher] - Reading the print queues failed: %@",
               printers.error().toString());
        return;
    }
    TVKPrinterQueueSet all;
    for (const PrintSystemPrinter &printer : printers.value())
        all.push_back(TVKPrinterQueue::make(printer, backend_));
    TVKPrinterQueue::readPPDFacts(all);
    TVKQueueMatchResult match = TVKQueueMatchNone;
    const std::optional<TVKPrinterQueueSet> selected = TVKPrinterQueue::selectQueuesFromSet(all, URLMatchingBlock_, &match);
    TVKPrinterQueueSet candidates;
    if (selected)
        std::copy_if(selected->cbegin(), selected->cend(), std::back_inserter(candidates),
                     [](const TVKPrinterQueueRef &q) { return !q->isFax(); });
    if (candidates.empty()) {
        if (!printQueueIdentifier_.isEmpty()) {
            printer_.clear();
            printerURL_.reset();
            papers_.clear();
            printerDriverOrigin_ = TVKDriverOriginNone;
            printQueueIdentifier_.clear();
            matchResult_ = TVKQueueMatchNone;
        }
        return;
    }
    // Ascending by driver origin; among equals the tracked queue last, the others by identifier.
    const QString tracked = printQueueIdentifier_;
    std::vector<std::pair<TVKDriverOrigin, TVKPrinterQueueRef>> ordered;
    for (const TVKPrinterQueueRef &q : candidates)
        ordered.emplace_back(q->driverOrigin(), q);
    std::sort(ordered.begin(), ordered.end(), [&](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        const bool aTracked = a.second->identifier() == tracked;
        const bool bTracked = b.second->identifier() == tracked;
        if (aTracked != bTracked)
            return bTracked;
        return a.second->identifier() < b.second->identifier();
    });
    const auto &[origin, chosen] = ordered.back();
    if (chosen->identifier() == tracked)
        return;
    papers_ = chosen->papers();
    printerDriverOrigin_ = origin;
    printQueueIdentifier_ = chosen->identifier();
    printerURL_ = chosen->deviceURI();
    printer_ = chosen->name();
    matchResult_ = match;
}

void TVKPrinterQueueSearcher::checkForNewQueues() {
    if (queuesLoader_)
        return;
    std::weak_ptr<TVKPrinterQueueSearcher> weak = weak_from_this();
    queuesLoader_ = loaderFactory_([weak](const QStringList &names, const std::optional<Error> &error) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!error) {
            const QSet<QString> seen(names.cbegin(), names.cend());
            QSet<QString> added = seen;
            if (self->queueIdentifiers_)
                added.subtract(*self->queueIdentifiers_);
            if (!added.isEmpty() && self->delegate_)
                self->delegate_->printQueueSearcherDidTrackQueueCreation(*self, added);
            self->queueIdentifiers_ = seen;
        }
        // The loader is inside its own report: it is released once the run loop is back.
        RunLoop::current()->perform([finished = std::move(self->queuesLoader_)] {});
        self->queuesLoader_.reset();
    });
    if (queuesLoader_)
        queuesLoader_->scheduleQueuesLoading();
}

} // namespace pravon
