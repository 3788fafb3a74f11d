/*
 * Picks the concrete removal session at run time from one test of the current user. Callers get
 * the base type back, then set the delegate and start the session themselves, since the factory
 * does neither.
 */
#include "printqueues/sessions/TVKPrintQueueRemovalSession.h"

#include "base/core/TVKUserManagement.h"
#include "printqueues/sessions/TVKPrintQueueRemovalCUPSSession.h"
#include "printqueues/sessions/TVKPrintQueueRemovalIPPSession.h"

namespace pravon {

bool TVKPrintQueueRemovalSession::useCUPSCreationSession() {
    return TVKUserManagement::isCurrentUserAdministrator();
}

std::shared_ptr<TVKPrintQueueRemovalSession>
TVKPrintQueueRemovalSession::sessionWithPrintQueues(const QStringList &printQueues) {
    if (useCUPSCreationSession())
        return TVKPrintQueueRemovalCUPSSession::make(printQueues);
    return std::make_shared<TVKPrintQueueRemovalIPPSession>(printQueues);
}

} // namespace pravon
