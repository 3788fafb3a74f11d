#include "websetup/applinks/TVKAppLinkSearcher.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/OperationQueue.h"
#include "software/reminders/TVKReminderItem.h"
#include "websetup/applinks/TVKStoreAppSearchOperation.h"

#include <chrono>

namespace pravon {

TVKAppLinkSearcher::TVKAppLinkSearcher() = default;

TVKAppLinkSearcher::~TVKAppLinkSearcher() {
    // Searches still running end on their own; their completions find the searcher gone.
    if (queue_)
        queue_->cancelAllOperations();
}

std::shared_ptr<OperationQueue> TVKAppLinkSearcher::queue() {
    if (!queue_) {
        queue_ = OperationQueue::make(QStringLiteral("AppLinkSearcher"));
        queue_->setMaxConcurrentOperationCount(MaxConcurrentSearches);
    }
    return queue_;
}

void TVKAppLinkSearcher::searchForItemLink(const std::shared_ptr<TVKReminderItem> &item,
                                           Completion completion) {
    if (!completion)
        return;
    if (!item || !item->applicationHomePageLink().isEmpty()) {
        completion(item);
        return;
    }
    const QString pattern = item->storeLinkSearchPattern();
    if (pattern.isEmpty() || foundURLs_.contains(pattern)) {
        completion(item);
        return;
    }
    TVKLog(LogLevel::Debug, "AppLinkSearcher: Search for AppStore request %@", pattern);
    runItemResolving(item, std::move(completion));
}

std::shared_ptr<TVKStoreAppSearchOperation>
TVKAppLinkSearcher::searchOperationForItem(const std::shared_ptr<TVKReminderItem> &item) {
    auto operation = std::make_shared<TVKStoreAppSearchOperation>(item);
    if (streamProvider_)
        operation->setStreamProvider(streamProvider_);
    if (searchTimeout_ > Seconds(0.0))
        operation->setSearchTimeout(searchTimeout_);
    return operation;
}

void TVKAppLinkSearcher::runItemResolving(const std::shared_ptr<TVKReminderItem> &item,
                                          Completion completion) {
    const std::shared_ptr<TVKStoreAppSearchOperation> operation = searchOperationForItem(item);
    const std::weak_ptr<TVKStoreAppSearchOperation> weakOperation = operation;
    const std::weak_ptr<TVKAppLinkSearcher> weakSearcher = weak_from_this();
    const std::shared_ptr<Pending> pending = pending_;
    const quint64 generation = generation_;
    {
        std::lock_guard lock(pending->mutex);
        ++pending->count;
    }
    // Runs on the queue's thread once the operation has finished, cancelled or not.
    operation->setCompletionBlock(
        [weakOperation, weakSearcher, pending, generation, completion = std::move(completion)] {
            const std::shared_ptr<TVKStoreAppSearchOperation> ended = weakOperation.lock();
            if (ended && !ended->isCancelled()) {
                DispatchQueue::main()->async([ended, weakSearcher, generation, completion] {
                    const std::shared_ptr<TVKAppLinkSearcher> searcher = weakSearcher.lock();
                    // A search that ended just before a cancel() counts as cancelled too.
                    if (searcher && !ended->isCancelled() && generation == searcher->generation_)
                        searcher->processOperationResult(ended, completion);
                });
            }
            std::lock_guard lock(pending->mutex);
            --pending->count;
            pending->finished.notify_all();
        });
    queue()->addOperation(operation);
}

void TVKAppLinkSearcher::processOperationResult(const std::shared_ptr<TVKStoreAppSearchOperation> &operation,
                                                const Completion &completion) {
    const std::optional<QUrl> url = operation->appURL();
    const QString pattern = operation->searchPattern();
    TVKLog(LogLevel::Debug, "AppLinkSearcher: Found URL: %@ forAppStore request %@",
           url ? url->toString() : QStringLiteral("<nil>"), pattern);
    if (url && !pattern.isEmpty())
        foundURLs_.insert(pattern, *url);
    completion(operation->item());
}

QUrl TVKAppLinkSearcher::homePageURLForItem(const TVKReminderItem &item) const {
    const QString homePage = item.applicationHomePageLink();
    if (!homePage.isEmpty()) {
        const QUrl url(homePage, QUrl::StrictMode);
        return url.isValid() && !url.isRelative() ? url : QUrl();
    }
    const QString pattern = item.storeLinkSearchPattern();
    return pattern.isEmpty() ? QUrl() : foundURLs_.value(pattern);
}

void TVKAppLinkSearcher::cancel() {
    ++generation_;
    if (!queue_)
        return;
    queue_->cancelAllOperations();
    std::unique_lock lock(pending_->mutex);
    const bool ended =
        pending_->finished.wait_for(lock, cancelWaitLimit_, [this] { return pending_->count == 0; });
    if (ended)
        return;
    TVKLog(LogLevel::Warning, "AppLinkSearcher: %d searches did not end within %@ s of their cancellation",
           pending_->count, QString::number(cancelWaitLimit_.count()));
    lock.unlock();
    // The stuck searches keep their queue (and its slots) and their count until they end; later
    // searches get a queue and a count of their own, so that they are not held behind them and a
    // later cancel() waits for them alone.
    queue_.reset();
    std::erase_if(abandoned_, [](const std::shared_ptr<Pending> &round) {
        std::lock_guard roundLock(round->mutex);
        return round->count == 0;
    });
    abandoned_.push_back(std::exchange(pending_, std::make_shared<Pending>()));
}

int TVKAppLinkSearcher::pendingSearchCount() const {
    int count = 0;
    for (const std::shared_ptr<Pending> &round : abandoned_) {
        std::lock_guard lock(round->mutex);
        count += round->count;
    }
    std::lock_guard lock(pending_->mutex);
    return count + pending_->count;
}

} // namespace pravon
