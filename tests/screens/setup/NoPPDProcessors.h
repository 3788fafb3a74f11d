// Queue processors as the program makes them, whose creators find no PPD for the device (as for
// a device whose software is missing): a creation removes the queues it was given, then fails for
// want of a PPD. Header-only; main thread.
#pragma once

#include "printqueues/creator/TVKDeviceQueueCreator.h"
#include "platform/dispatch/DispatchQueue.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "screens/context/TVKModelContext.h"

namespace pravon::test {

// A fetcher that finds no PPD at all.
struct NoPPDsFetcher : ITVKPPDsFetcher {
    void startFetchingWithCompletionBlock(CompletionBlock block) override { block(QList<QByteArray>()); }
    void cancel() override {}
};

inline TVKModelContext::Parts processorsWithoutPPDs(TVKModelContext::Parts parts = {}) {
    if (!parts.runInBackground)
        parts.runInBackground = [](std::function<void()> work) { DispatchQueue::global()->async(std::move(work)); };
    parts.makeQueueProcessor = [](std::shared_ptr<ITVKPrinter> device, TVKQueueType type,
                                  std::shared_ptr<TVKICDeviceInfo> scanner, QStringList remove) {
        auto processor = std::make_shared<TVKDeviceQueueProcessor>(std::move(device), type, std::move(scanner),
                                                                   std::move(remove));
        processor->setCreatorFactory([](const std::shared_ptr<ITVKPrinter> &d,
                                        const std::shared_ptr<TVKICDeviceInfo> &info, TVKQueueType queueType) {
            auto creator = std::make_shared<TVKDeviceQueueCreator>(d, info, queueType);
            creator->setPPDsFetcherFactory(
                [](const TVKDeviceQueuePPDProvider &) { return std::make_shared<NoPPDsFetcher>(); });
            return creator;
        });
        return processor;
    };
    return parts;
}

} // namespace pravon::test
