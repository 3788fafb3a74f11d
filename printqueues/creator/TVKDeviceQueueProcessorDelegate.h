// What the owner of a device queue processor hears: the one final report, a demand for
// administrator credentials (answer with the processor's continueWithUsername(), or stop() it when
// the user cancels) and changes of the progress state. Called on the main thread.
#pragma once

#include "platform/foundation/Error.h"

#include <optional>

namespace pravon {

class TVKDeviceQueueProcessor;

class TVKDeviceQueueProcessorDelegate {
public:
    virtual ~TVKDeviceQueueProcessorDelegate() = default;
    // The final report; the processor has stopped. No error: the target queue exists. When a fax
    // queue followed a good print queue and failed, `error` stays empty (the print queue is
    // there) and `faxQueueError` carries that failure, in the processor's domain, so the screens
    // can tell the user; otherwise `faxQueueError` is empty.
    virtual void deviceQueueProcessorDidFinishWithError(TVKDeviceQueueProcessor &processor,
                                                        const std::optional<Error> &error,
                                                        const std::optional<Error> &faxQueueError) = 0;
    virtual void deviceQueueProcessorDidReceiveAuthenticationChallenge(TVKDeviceQueueProcessor &processor) = 0;
    // Sent only when the state really changes; read the processor's progressState().
    virtual void deviceQueueProcessorDidChangeProgressState(TVKDeviceQueueProcessor &processor) {
        (void)processor;
    }
};

} // namespace pravon
