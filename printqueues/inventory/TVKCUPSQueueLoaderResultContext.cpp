/*
 * Delivers a listing to its loader unless its token was cancelled; a failed listing arrives as an
 * empty list with its error.
 */
#include "printqueues/inventory/TVKCUPSQueueLoaderResultContext.h"

#include "printqueues/inventory/TVKCUPSQueueLoader.h"

namespace pravon {

void TVKCUPSQueueLoaderResultContext::reportResult(const LoadResult &result) {
    if (!loader_ || (cancelationToken_ && cancelationToken_->isCancelled()))
        return;
    loader_->reportLoadedQueues(result.queues.value_or(QStringList()), result.error);
}

} // namespace pravon
