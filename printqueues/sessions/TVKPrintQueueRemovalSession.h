// One administrative change on the local print server: deleting a list of print queues. The
// factory chooses the variant by the administrator test, made anew for each session: an
// administrator's session goes through the print-server library (TVKPrintQueueRemovalCUPSSession),
// anyone else's through the program's IPP library with credentials asked of the delegate
// (TVKPrintQueueRemovalIPPSession). The base class does nothing.
//
// Threads: made, started, cancelled and answered on the main thread. Owned by a std::shared_ptr;
// releasing a session cancels it. The delegate is not retained.
#pragma once

#include "printqueues/sessions/TVKPrintQueueRemovalSessionDelegate.h"

#include <QStringList>
#include <memory>

namespace pravon {

class TVKPrintQueueRemovalSession : public std::enable_shared_from_this<TVKPrintQueueRemovalSession> {
public:
    static std::shared_ptr<TVKPrintQueueRemovalSession> sessionWithPrintQueues(const QStringList &printQueues);
    static bool useCUPSCreationSession();
    static bool needClientAuthenticationHandling() { return !useCUPSCreationSession(); }

    virtual ~TVKPrintQueueRemovalSession() = default;

    TVKPrintQueueRemovalSessionDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKPrintQueueRemovalSessionDelegate *delegate) { delegate_ = delegate; }
    const QStringList &printQueues() const { return printQueues_; }

    virtual void start() {}
    // Stops without a report.
    virtual void cancel() {}
    // Answers a credentials demand; empty values give up.
    virtual void continueWithUsername(const QString &username, const QString &password) {
        (void)username;
        (void)password;
    }

protected:
    explicit TVKPrintQueueRemovalSession(QStringList printQueues) : printQueues_(std::move(printQueues)) {}

private:
    TVKPrintQueueRemovalSessionDelegate *delegate_ = nullptr;
    QStringList printQueues_;
};

} // namespace pravon
