// What the destination listing hands back to the thread that scheduled it: the loader (kept
// alive until the result is delivered) and the token of that load. A result of a cancelled load
// is dropped.
//
// Threads: made on the scheduling thread, carried by the worker, reported on the scheduling
// thread. Owns the loader and the token.
#pragma once

#include "base/core/TVKCancellationToken.h"
#include "platform/foundation/Error.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace pravon {

class TVKCUPSQueueLoader;

class TVKCUPSQueueLoaderResultContext {
public:
    // What the listing produced: the names when it produced a list, the error when it failed.
    struct LoadResult {
        std::optional<QStringList> queues;
        std::optional<Error> error;
    };

    TVKCUPSQueueLoaderResultContext(std::shared_ptr<TVKCUPSQueueLoader> loader,
                                    std::shared_ptr<TVKCancellationToken> token)
        : loader_(std::move(loader)), cancelationToken_(std::move(token)) {}

    const std::shared_ptr<TVKCUPSQueueLoader> &loader() const { return loader_; }
    const std::shared_ptr<TVKCancellationToken> &cancelationToken() const { return cancelationToken_; }
    void reportResult(const LoadResult &result);

private:
    std::shared_ptr<TVKCUPSQueueLoader> loader_;
    std::shared_ptr<TVKCancellationToken> cancelationToken_;
};

} // namespace pravon
