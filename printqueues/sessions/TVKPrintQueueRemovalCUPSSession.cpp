/*
 * Deletes a list of print queues one after another on a worker. start() hands startRun() a
 * function that builds the work from copies of the queue names and the administration pointer, so
 * the work itself never reaches into the session. The work's return value is its outcome: a
 * status, or nothing after a cancellation.
 */
#include "printqueues/sessions/TVKPrintQueueRemovalCUPSSession.h"

#include "base/logging/TVKLog.h"
#include "printqueues/sessions/TVKCUPSAdministration.h"
#include "printqueues/sessions/TVKCUPSSharedLock.h"

namespace pravon {

std::shared_ptr<TVKPrintQueueRemovalCUPSSession>
TVKPrintQueueRemovalCUPSSession::make(const QStringList &printQueues,
                                      std::shared_ptr<IPrintServerAdministration> administration) {
    if (!administration)
        administration = TVKCUPSAdministration::localServerAdministration();
    return std::make_shared<TVKPrintQueueRemovalCUPSSession>(printQueues, std::move(administration));
}

TVKPrintQueueRemovalCUPSSession::TVKPrintQueueRemovalCUPSSession(
    QStringList printQueues, std::shared_ptr<IPrintServerAdministration> administration)
    : TVKCUPSQueueSession(QStringLiteral("TVKPrintQueueRemovalCUPSSession"), ErrorDomain, std::move(printQueues)),
      administration_(std::move(administration)) {}

TVKPrintQueueRemovalCUPSSession::~TVKPrintQueueRemovalCUPSSession() {
    cancel();
}

void TVKPrintQueueRemovalCUPSSession::start() {
    startRun("Removal is in progress", [this]() -> Work {
        const QStringList queues = printQueues();
        const std::shared_ptr<IPrintServerAdministration> administration = administration_;
        return [queues, administration](const std::shared_ptr<TVKCancellationToken> &token,
                                        const std::shared_ptr<TVKCUPSCredentialsExchange> &exchange)
                   -> std::optional<int> {
            // The last failure wins and a later success does not clear it: statuses OK, 1030, OK
            // give 1030. An empty list gives StatusOk.
            int result = IPrintServerAdministration::StatusOk;
            // Held until the work returns, so other users of the lock wait for the whole list.
            std::lock_guard lock(NSLock_TVKCUPSSharedLock::com_qz_tarvik_sharedCUPSLock());
            for (const QString &queue : queues) {
                // Looked at with the lock held, so a run cancelled while waiting for it deletes
                // nothing.
                if (token->isCancelled())
                    return std::nullopt;
                const int status = administration->deleteQueue(queue, exchange->block());
                TVKLog(LogLevel::Info, "[TVKPrintQueueRemovalCUPSSession] - Request did complete with status: %d", status);
                // A cancellation during the deletion discards its status.
                if (token->isCancelled())
                    return std::nullopt;
                if (status != IPrintServerAdministration::StatusOk)
                    result = status;
            }
            return result;
        };
    });
}

} // namespace pravon
