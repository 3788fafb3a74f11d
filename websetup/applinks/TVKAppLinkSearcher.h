// Finds the link the reminders screen shows for a reminder item: its home page when its content
// names one, else the store page that a search of its store search pattern finds. Store searches
// run in the background, at most MaxConcurrentSearches at a time; the store URLs found are kept,
// by search pattern, for the searcher's life (only successful searches enter, nothing leaves), so
// a pattern is searched again after a failure.
//
// cancel() stops every queued and running search; their blocks are never called, also for a
// search that ended just before and whose result has not been processed yet. It waits for
// running searches to end for at most cancelWaitLimit(): a search stuck where cancellation
// cannot reach it (name resolution of an unreachable host, say) must not freeze the window, so it
// is left to end on its own, its result dropped, and later searches run on a fresh queue.
//
// Threads: the public methods and every block run on the main thread; searches run on the
// searcher's own operation queue. Made with make_shared (the searches' completions hold the
// searcher weakly). Owns its queue and the found URLs.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "platform/foundation/Duration.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pravon {

class OperationQueue;
class TVKReminderItem;
class TVKStoreAppSearchOperation;

class TVKAppLinkSearcher : public std::enable_shared_from_this<TVKAppLinkSearcher> {
public:
    using Completion = std::function<void(const std::shared_ptr<TVKReminderItem> &item)>;

    static constexpr int MaxConcurrentSearches = 2;
    static constexpr Seconds DefaultCancelWaitLimit{2.0};

    TVKAppLinkSearcher();
    ~TVKAppLinkSearcher();
    TVKAppLinkSearcher(const TVKAppLinkSearcher &) = delete;
    TVKAppLinkSearcher &operator=(const TVKAppLinkSearcher &) = delete;

    // Makes sure the item's link is known, then calls `completion` (required) with the item:
    // before returning when nothing needs searching (a home-page link, a pattern already found,
    // neither link nor pattern), otherwise later on the main queue, once the search has ended
    // with or without a URL. A cancelled search never calls it.
    void searchForItemLink(const std::shared_ptr<TVKReminderItem> &item, Completion completion);
    // The item's home-page link when it has one (empty when that is not a valid URL), else the
    // store URL found for its search pattern, else an empty URL.
    QUrl homePageURLForItem(const TVKReminderItem &item) const;
    // Cancels every queued or running search and waits, at most cancelWaitLimit(), for the
    // running ones to end.
    void cancel();

    // Searches queued or running (counted until their operation has finished), those a cancel()
    // gave up on included.
    int pendingSearchCount() const;
    // The store URL found for a pattern; empty when none is known.
    QUrl foundURLForPattern(const QString &pattern) const { return foundURLs_.value(pattern); }

    // Test seams: the stream provider of every search, the bound of one search and of cancel().
    void setStreamProvider(IVKHTTPStreamProviderRef provider) { streamProvider_ = std::move(provider); }
    void setSearchTimeout(Seconds timeout) { searchTimeout_ = timeout; }
    void setCancelWaitLimit(Seconds limit) { cancelWaitLimit_ = limit; }
    Seconds cancelWaitLimit() const { return cancelWaitLimit_; }

private:
    // Counts the searches whose operation has not finished; shared with their completions, which
    // may outlive the searcher.
    struct Pending {
        mutable std::mutex mutex;
        std::condition_variable finished;
        int count = 0;
    };

    std::shared_ptr<OperationQueue> queue();
    void runItemResolving(const std::shared_ptr<TVKReminderItem> &item, Completion completion);
    std::shared_ptr<TVKStoreAppSearchOperation>
    searchOperationForItem(const std::shared_ptr<TVKReminderItem> &item);
    void processOperationResult(const std::shared_ptr<TVKStoreAppSearchOperation> &operation,
                                const Completion &completion);

    std::shared_ptr<OperationQueue> queue_;
    QHash<QString, QUrl> foundURLs_;
    // The searches started since the last cancel() that gave up on some; those it gave up on.
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    std::vector<std::shared_ptr<Pending>> abandoned_;
    IVKHTTPStreamProviderRef streamProvider_;
    Seconds searchTimeout_{0.0};
    Seconds cancelWaitLimit_ = DefaultCancelWaitLimit;
    // Raised by cancel(): a result of an earlier generation is dropped.
    quint64 generation_ = 0;
};

} // namespace pravon
