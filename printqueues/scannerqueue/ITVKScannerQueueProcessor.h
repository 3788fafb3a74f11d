// What the scanner queue manager uses of a device queue processor that makes a scanner-only
// queue: start it, stop it, answer its credential request, and hear its final report and its
// credential requests. The manager gets its processors from a factory of this shape, so that the
// processor of the queue step (or a test's scripted one) can be handed in.
//
// Threads: main thread only; the delegate calls come on the main run loop. The delegate is not
// owned (its holder clears it before it goes away).
#pragma once

#include "discovery/connection/TVKICDeviceInfo.h"
#include "discovery/printer/ITVKPrinter.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKScannerQueueProcessor;

class ITVKScannerQueueProcessorDelegate {
public:
    virtual ~ITVKScannerQueueProcessorDelegate() = default;
    // The final report: no error when the queue exists. The processor has stopped.
    virtual void deviceQueueProcessorDidFinishWithError(ITVKScannerQueueProcessor &processor,
                                                        const std::optional<Error> &error) = 0;
    // The print server needs administrator credentials: answer with continueWithUsername(), or
    // stop the processor.
    virtual void deviceQueueProcessorDidReceiveAuthenticationChallenge(ITVKScannerQueueProcessor &processor) = 0;
};

class ITVKScannerQueueProcessor {
public:
    // Device, queue type, scanner information (may be null), names of queues to remove first.
    using Factory = std::function<std::shared_ptr<ITVKScannerQueueProcessor>(
        std::shared_ptr<ITVKPrinter> device, TVKQueueType queueType, std::shared_ptr<TVKICDeviceInfo> scannerInfo,
        QStringList queuesForRemoving)>;

    virtual ~ITVKScannerQueueProcessor() = default;
    virtual void start() = 0;
    // Ends the work without a report.
    virtual void stop() = 0;
    virtual void continueWithUsername(const QString &userName, const QString &password) = 0;
    virtual void setDelegate(ITVKScannerQueueProcessorDelegate *delegate) = 0;
};

} // namespace pravon
