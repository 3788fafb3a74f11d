/*
 * Answers each start with a failure report sent from a later run loop turn, never from inside
 * start().
 */
#include "printqueues/scannerqueue/TVKScannerQueueProcessorStandIn.h"

#include "platform/dispatch/RunLoop.h"

namespace pravon {

ITVKScannerQueueProcessor::Factory TVKScannerQueueProcessorStandIn::factory() {
    return [](std::shared_ptr<ITVKPrinter>, TVKQueueType, std::shared_ptr<TVKICDeviceInfo>, QStringList) {
        return std::make_shared<TVKScannerQueueProcessorStandIn>();
    };
}

void TVKScannerQueueProcessorStandIn::start() {
    if (started_)
        return;
    started_ = true;
    std::weak_ptr<TVKScannerQueueProcessorStandIn> weak = weak_from_this();
    RunLoop::current()->perform([weak] {
        const auto self = weak.lock();
        // A stop() before this turn clears the flag, which suppresses the report.
        if (!self || !self->started_)
            return;
        // Cleared before reporting, so the delegate may call start() again from its callback.
        self->started_ = false;
        if (self->delegate_)
            self->delegate_->deviceQueueProcessorDidFinishWithError(*self, Error(ErrorDomain, NotCreatedCode));
    });
}

} // namespace pravon
