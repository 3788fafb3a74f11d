// What the owner of a queue removal session hears: the end of the session (no error: every queue
// is gone) and a demand for administrator credentials, to be answered with the session's
// continueWithUsername(). Called on the main thread.
#pragma once

#include "platform/foundation/Error.h"

#include <optional>

namespace pravon {

class TVKPrintQueueRemovalSession;

class TVKPrintQueueRemovalSessionDelegate {
public:
    virtual ~TVKPrintQueueRemovalSessionDelegate() = default;
    virtual void sessionDidFinishWithError(TVKPrintQueueRemovalSession &session, const std::optional<Error> &error) = 0;
    virtual void sessionDidReceiveAuthenticationChallenge(TVKPrintQueueRemovalSession &session) = 0;
};

} // namespace pravon
