// What the owner of a device queue creator hears: the information for the queue is ready (or
// not), the queue exists (or not), the creation session needs administrator credentials (answer
// with the creator's continueWithUsername()), and the progress state changed. Called on the main
// thread.
#pragma once

#include "platform/foundation/Error.h"

#include <optional>

namespace pravon {

class TVKDeviceQueueCreator;

class TVKDeviceQueueCreatorDelegate {
public:
    virtual ~TVKDeviceQueueCreatorDelegate() = default;
    // No error: everything the queue needs is ready; else an error of the creator's domain.
    virtual void deviceQueueCreatorDidObtainRequeredInformationWithError(TVKDeviceQueueCreator &creator,
                                                                         const std::optional<Error> &error) = 0;
    // No error: the queue exists.
    virtual void deviceQueueCreatorDidFinishWithError(TVKDeviceQueueCreator &creator,
                                                      const std::optional<Error> &error) = 0;
    virtual void deviceQueueCreatorDidReceiveAuthenticationChallenge(TVKDeviceQueueCreator &creator) = 0;
    // Sent only when the state really changes; read the creator's progressState().
    virtual void deviceQueueCreatorDidChangeProgressState(TVKDeviceQueueCreator &creator) { (void)creator; }
};

} // namespace pravon
