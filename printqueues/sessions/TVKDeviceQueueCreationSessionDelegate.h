// What the owner of a queue creation session hears: the end of the session (no error: the queue
// exists) and a demand for administrator credentials, to be answered with the session's
// continueWithUsername(). Called on the main thread.
#pragma once

#include "platform/foundation/Error.h"

#include <optional>

namespace pravon {

class TVKDeviceQueueCreationSession;

class TVKDeviceQueueCreationSessionDelegate {
public:
    virtual ~TVKDeviceQueueCreationSessionDelegate() = default;
    virtual void sessionDidFinishWithError(TVKDeviceQueueCreationSession &session,
                                           const std::optional<Error> &error) = 0;
    virtual void sessionDidReceiveAuthenticationChallenge(TVKDeviceQueueCreationSession &session) = 0;
};

} // namespace pravon
