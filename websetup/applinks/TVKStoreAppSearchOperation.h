// One store search: a GET of a reminder item's store search URL whose answer is JSON with a
// "results" array; the first result whose "trackViewUrl" is an http or https URL is the
// application's store page (appURL). Only the URL is taken from the answer, and only a web link:
// the store's answer decides what the reminders screen shows as a clickable link, so any other
// scheme ("javascript:", "file:", a custom handler) is refused.
//
// The search URL is read from the item when the operation is made (on the main thread, where the
// item lives); the operation never touches the item again. Each search is bounded: the answer
// must arrive within searchTimeout() and hold at most MaximumResponseBytes.
//
// Threads: made on the main thread; performOperationTask() runs on the searcher's queue thread
// and waits by spinning that thread's run loop; appURL() may be read from any thread once the
// operation has finished. Owns its connection while it runs.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnection.h"
#include "devicekit/runloop/VKRunLoopOperation.h"
#include "platform/foundation/Duration.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

namespace pravon {

class TVKReminderItem;

class TVKStoreAppSearchOperation : public VKRunLoopOperation {
public:
    // The largest answer read; a longer one ends the search without a URL.
    static constexpr qsizetype MaximumResponseBytes = 1024 * 1024;
    // How long a search waits for its whole answer by default.
    static constexpr Seconds DefaultSearchTimeout{30.0};

    explicit TVKStoreAppSearchOperation(std::shared_ptr<TVKReminderItem> item);

    const std::shared_ptr<TVKReminderItem> &item() const { return item_; }
    // The item's store search pattern as read at construction.
    const QString &searchPattern() const { return searchPattern_; }

    // Test seams, set before the operation runs: the stream provider (default: the network with
    // the system proxy and certificate validation) and the bound of one search.
    void setStreamProvider(IVKHTTPStreamProviderRef provider) { streamProvider_ = std::move(provider); }
    void setSearchTimeout(Seconds timeout) { searchTimeout_ = timeout; }
    Seconds searchTimeout() const { return searchTimeout_; }

    void performOperationTask() override;

    // The GET connection for the search pattern, or null (empty or invalid pattern, no stream).
    std::unique_ptr<VKURLConnection> makeServiceConnection() const;
    // The store URL an answer names: the first element of "results" that is an object whose
    // "trackViewUrl" is a non-empty string making a valid http or https URL with a host; nothing
    // for anything else.
    static std::optional<QUrl> parseResponceData(const QByteArray &data);
    // Whether a URL from outside may be shown and opened as a web link.
    static bool isAcceptableStoreURL(const QUrl &url);

    // The store URL found; nothing before the search ended or when it found none.
    std::optional<QUrl> appURL() const;

private:
    void setAppURL(std::optional<QUrl> url);

    const std::shared_ptr<TVKReminderItem> item_;
    const QString searchPattern_;
    IVKHTTPStreamProviderRef streamProvider_;
    Seconds searchTimeout_ = DefaultSearchTimeout;

    mutable std::mutex mutex_;
    std::optional<QUrl> appURL_;
};

} // namespace pravon
