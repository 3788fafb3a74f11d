// An administrator's queue removal: on a worker of the global queue, holding the process's shared
// print-server lock for the whole list, each queue is deleted in turn through the print-server
// administration (by default the real one on the configured local print server). A failure does
// not stop the list; the report carries the last failure as an error of
// "TVKDeviceQueueRemovalCUPSSessionError" whose code is the status. Credential demands go to the
// delegate on the main thread; a cancellation during one ends the run without a report.
//
// Threads: the main thread, besides its worker. Owned by a std::shared_ptr; the worker holds it
// weakly, so a session released meanwhile reports nothing.
#pragma once

#include "platform/print/IPrintServerAdministration.h"
#include "printqueues/sessions/TVKCUPSQueueSession.h"
#include "printqueues/sessions/TVKPrintQueueRemovalSession.h"

namespace pravon {

class TVKPrintQueueRemovalCUPSSession : public TVKCUPSQueueSession<TVKPrintQueueRemovalSession> {
public:
    static inline const QString ErrorDomain = QStringLiteral("TVKDeviceQueueRemovalCUPSSessionError");

    static std::shared_ptr<TVKPrintQueueRemovalCUPSSession>
    make(const QStringList &printQueues, std::shared_ptr<IPrintServerAdministration> administration = nullptr);

    TVKPrintQueueRemovalCUPSSession(QStringList printQueues, std::shared_ptr<IPrintServerAdministration> administration);
    ~TVKPrintQueueRemovalCUPSSession() override;

    void start() override;

private:
    std::shared_ptr<IPrintServerAdministration> administration_;
};

} // namespace pravon
