// What every PPD fetcher offers: a start that hands the candidate PPDs (the bytes of each) to a
// block, or none when there is nothing, and a cancel after which the block is not called. When
// nothing came because the print server or the device failed on the way, failure() says which, so
// that a failure is not taken for a device without a driver.
// Fetchers live on the main thread (the thread whose run loop answers their requests) and call
// their block there.
#pragma once

#include "printqueues/failure/TVKPrintQueueFailure.h"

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
    // For fetchers of a single PPD: calls `block`, if any, with that PPD, or with none.
    static void answerWithPPD(const CompletionBlock &block, const std::optional<QByteArray> &ppd) {
        if (!block)
            return;
        if (ppd)
            block(QList<QByteArray>{*ppd});
        else
            block(std::nullopt);
    }

    virtual void startFetchingWithCompletionBlock(CompletionBlock completionBlock) = 0;
    virtual void cancel() = 0;
    // Why the last answer held no PPD: the print server or the device failed. None when the
    // source answered and simply has no PPD for the device, and after an answer with a PPD.
    virtual std::optional<TVKPrintQueueFailure> failure() const { return std::nullopt; }
};

} // namespace pravon
