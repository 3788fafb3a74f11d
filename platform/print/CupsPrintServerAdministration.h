// The administration of a real local print server through libcups: CUPS-Add-Modify-Printer with
// the PPD file as document data, and CUPS-Delete-Printer, both to the resource "/admin/" of the
// configured server. libcups answers a credentials demand by asking the password callback of the
// calling thread; for the length of a call that callback asks the call's credentials block (and
// the user name it answers becomes the request's user), and afterwards it refuses, so that
// libcups never asks on a terminal. The number of credential demands per call is bounded.
//
// Threads: any thread but the main thread; calls that use the library's per-thread settings
// (user, password callback) set and restore them on the calling thread. Owns nothing between
// calls.
#pragma once

#include "platform/foundation/Duration.h"
#include "platform/print/IPrintServerAdministration.h"

namespace pravon {

class CupsPrintServerAdministration : public IPrintServerAdministration {
public:
    static constexpr Seconds kDefaultTimeout{60.0};
    // Credential demands answered per call; a further one gives up with 0x0402.
    static constexpr int kMaxCredentialRequests = 5;

    CupsPrintServerAdministration(QString host, int port, Seconds timeout = kDefaultTimeout);

    int addModifyQueue(const PrintServerQueueSettings &settings, const QString &ppdPath,
                       const CredentialsBlock &credentials) override;
    int deleteQueue(const QString &queueName, const CredentialsBlock &credentials) override;

private:
    QString host_;
    int port_;
    Seconds timeout_;
};

} // namespace pravon
