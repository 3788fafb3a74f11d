/*
 * Lists the print destinations on a worker and reports them on the run loop that scheduled the
 * listing. Loader and token travel together in a result context, which decides on arrival whether
 * the result still counts. The scheduling thread therefore needs a run loop.
 */
#include "printqueues/inventory/TVKCUPSQueueLoader.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/print/CupsPrintSystemBackend.h"
#include "printqueues/inventory/TVKCUPSQueueLoaderResultContext.h"
#include "printqueues/system/TVKPrintSystem.h"

namespace pravon {

TVKCUPSQueueLoader::TVKCUPSQueueLoader(Completion completion, std::shared_ptr<IPrintSystemBackend> backend)
    : TVKDeviceQueuesLoader(std::move(completion)), backend_(std::move(backend)) {}

void TVKCUPSQueueLoader::scheduleQueuesLoading() {
    if (cancellationToken_ && !cancellationToken_->isCancelled())
        return;
    // A fresh token for this load: a listing cancelled earlier may still be running, and its
    // result is judged by its own cancelled token, not by this one.
    cancellationToken_ = TVKCancellationToken::make();
    auto context = std::make_shared<TVKCUPSQueueLoaderResultContext>(
        std::static_pointer_cast<TVKCUPSQueueLoader>(shared_from_this()), cancellationToken_);
    const std::shared_ptr<RunLoop> caller = RunLoop::current();
    const std::shared_ptr<IPrintSystemBackend> backend = backend_ ? backend_ : TVKPrintSystem::shared();
    DispatchQueue::global()->async([context, caller, backend] {
        TVKCUPSQueueLoaderResultContext::LoadResult result;
        {
            std::lock_guard lock(CupsPrintSystemBackend::processLock());
            Result<QStringList> names = backend->destinationNames();
            if (names)
                result.queues = names.value();
            else
                result.error = names.error();
        }
        caller->perform([context, result] { context->reportResult(result); });
    });
}

// Also needed after a finished load: its token stays uncancelled and would make the next
// scheduling do nothing.
void TVKCUPSQueueLoader::cancelQueuesLoading() {
    if (cancellationToken_)
        cancellationToken_->cancel();
    cancellationToken_.reset();
}

} // namespace pravon
