// The print-system backend of a real local print server, over libcups: the queue list is one
// CUPS-Get-Printers request (with CUPS-Get-Default for the default flag), a queue's papers come
// from its media database with PWG names mapped to paper identifiers, and a queue's PPD is read
// from the server (CUPS-Get-PPD), never from a fixed path; a list of PPDs is read over one
// connection.
//
// Threads: any thread; each call opens its own connection, so calls may run at once. A server
// that stops answering is given up after the connection time-out. Owns nothing between calls.
#pragma once

#include "platform/foundation/Duration.h"
#include "platform/print/IPrintSystemBackend.h"

#include <mutex>

namespace pravon {

class CupsPrintSystemBackend : public IPrintSystemBackend {
public:
    static constexpr Seconds kDefaultTimeout{10.0};

    CupsPrintSystemBackend(QString host, int port, Seconds timeout = kDefaultTimeout);

    // The process-wide lock under which the program's listing, creation and removal of queues
    // through the library's default connection run.
    static std::mutex &processLock();

    const QString &host() const { return host_; }
    int port() const { return port_; }
    // "http://host:port/printers/<queue>.ppd".
    QUrl ppdURLForQueue(const QString &identifier) const;

    Result<std::vector<PrintSystemPrinter>> printers() override;
    Result<QStringList> destinationNames() override;
    Result<QList<PrintSystemPaper>> papers(const QString &identifier) override;
    Result<QByteArray> copyPPDData(const QUrl &url) override;
    std::vector<Result<QByteArray>> copyPPDDataList(const QList<QUrl> &urls) override;

private:
    QString host_;
    int port_;
    Seconds timeout_;
};

} // namespace pravon
