// Stand-in: the scanner queue manager's default processor until the device queue processor of the
// queue step is wired in through ITVKScannerQueueProcessor::Factory. It makes no queue: started,
// it reports on the next turn of the main run loop that the queue could not be made (domain
// "com.qz.tarvik.DeviceQueueProcessor", code 3), so the manager goes back to the state its queue
// search tells.
//
// Threads: main thread; the report comes on the run loop of the thread that started it. Owns
// nothing; the delegate is not owned.
#pragma once

#include "printqueues/scannerqueue/ITVKScannerQueueProcessor.h"

#include <memory>

namespace pravon {

class TVKScannerQueueProcessorStandIn : public ITVKScannerQueueProcessor,
                                        public std::enable_shared_from_this<TVKScannerQueueProcessorStandIn> {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.DeviceQueueProcessor");
    static constexpr int NotCreatedCode = 3;

    static ITVKScannerQueueProcessor::Factory factory();

    void start() override;
    void stop() override { started_ = false; }
    void continueWithUsername(const QString &, const QString &) override {}
    void setDelegate(ITVKScannerQueueProcessorDelegate *delegate) override { delegate_ = delegate; }

private:
    ITVKScannerQueueProcessorDelegate *delegate_ = nullptr;
    bool started_ = false;
};

} // namespace pravon
