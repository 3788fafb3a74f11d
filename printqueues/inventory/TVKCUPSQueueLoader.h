// The queue loader over the library's destination list: the listing runs on the global queue
// under the process-wide print-system lock, and its result is handed back to the run loop of the
// thread that scheduled it, unless the load was cancelled by then. One load per loader until it
// is cancelled.
//
// Threads: scheduled, cancelled and answered on one thread; the listing runs on a worker. Owns
// the cancellation token of the running load.
#pragma once

#include "base/core/TVKCancellationToken.h"
#include "platform/print/IPrintSystemBackend.h"
#include "printqueues/inventory/TVKDeviceQueuesLoader.h"

namespace pravon {

class TVKCUPSQueueLoader : public TVKDeviceQueuesLoader {
public:
    // A null backend: the shared print system at scheduling time.
    explicit TVKCUPSQueueLoader(Completion completion, std::shared_ptr<IPrintSystemBackend> backend = nullptr);

    const std::shared_ptr<TVKCancellationToken> &cancellationToken() const { return cancellationToken_; }
    void scheduleQueuesLoading() override;
    void cancelQueuesLoading() override;

private:
    std::shared_ptr<IPrintSystemBackend> backend_;
    std::shared_ptr<TVKCancellationToken> cancellationToken_;
};

} // namespace pravon
