// What every PPD fetcher offers: a start that hands the candidate PPDs (the bytes of each) to a
// block, or none when there is nothing, and a cancel after which the block is not called.
// Fetchers live on the main thread (the thread whose run loop answers their requests) and call
// their block there.
#pragma once

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

namespace pravon {

class ITVKPPDsFetcher {
public:
    // The PPDs found (possibly empty), or none.
    using CompletionBlock = std::function<void(const std::optional<QList<QByteArray>> &)>;

    virtual ~ITVKPPDsFetcher() = default;
    virtual void startFetchingWithCompletionBlock(CompletionBlock completionBlock) = 0;
    virtual void cancel() = 0;
};

} // namespace pravon
