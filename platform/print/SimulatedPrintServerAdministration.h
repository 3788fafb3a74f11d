// A print server's administration without a server, for unit tests: it keeps the queues added,
// records every call (with the PPD file's text as it was during the call), answers a scripted
// status for a queue name, and can demand credentials, asking the call's credentials block until
// it answers the expected ones or gives up (then 0x0402).
//
// Threads: any thread (one lock; the credentials block is called without it). Owns its records.
#pragma once

#include "platform/print/IPrintServerAdministration.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <mutex>
#include <vector>

namespace pravon {

class SimulatedPrintServerAdministration : public IPrintServerAdministration {
public:
    struct AddCall {
        PrintServerQueueSettings settings;
        QString ppdPath;
        std::optional<QByteArray> ppd; // none when the file could not be read during the call
    };

    // Every call answers `status` for this queue name (the last path segment of an added queue's
    // printer URI) without changing anything.
    void setStatusForQueue(const QString &queueName, int status);
    // Calls ask for these credentials; none: no credentials needed.
    void setRequiredCredentials(Credentials credentials);

    std::vector<AddCall> addCalls() const;
    QStringList deleteCalls() const;
    QStringList queues() const;
    int credentialRequests() const;

    int addModifyQueue(const PrintServerQueueSettings &settings, const QString &ppdPath,
                       const CredentialsBlock &credentials) override;
    int deleteQueue(const QString &queueName, const CredentialsBlock &credentials) override;

private:
    bool authenticate(const CredentialsBlock &credentials);

    mutable std::mutex lock_;
    QHash<QString, int> statuses_;
    Credentials required_;
    std::vector<AddCall> addCalls_;
    QStringList deleteCalls_;
    QStringList queues_;
    int credentialRequests_ = 0;
};

} // namespace pravon
