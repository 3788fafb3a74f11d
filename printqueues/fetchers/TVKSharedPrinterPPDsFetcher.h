// Fetches the PPD of a queue that another computer shares: one CUPS-Get-PPD request for the
// queue's URI ("ipp://<host><queue path>") to that computer's print server. Answers each start
// once (a one-element list, or none) and then drops its block; the data are not kept. A request
// that fails in transport or runs past kRequestTimeout, or that the sharing computer's print
// server refuses, answers none, and failure() then says so as the sharing computer's print
// server's failure (unreachable or refused; SharingComputerErrorDomain in its error), never as a
// device without a driver. A server that answers that it has no PPD for the queue is no failure.
//
// Threads: the main thread; the block is called there. Owned by a std::shared_ptr (the request's
// block holds it weakly); releasing it cancels it. Owns its request and the request's delegate.
#pragma once

#include "ipp/transport/IPPRequest.h"
#include "printqueues/fetchers/ITVKPPDsFetcher.h"

#include <QString>
#include <memory>

namespace pravon {

class TVKSharedPrinterPPDsFetcher : public ITVKPPDsFetcher,
                                    public std::enable_shared_from_this<TVKSharedPrinterPPDsFetcher> {
public:
    static constexpr Seconds kRequestTimeout{30.0};

    TVKSharedPrinterPPDsFetcher(QString deviceHostName, QString deviceQueuePath);
    ~TVKSharedPrinterPPDsFetcher() override;

    const QString &deviceHostName() const { return deviceHostName_; }
    const QString &deviceQueuePath() const { return deviceQueuePath_; }

    void startFetchingWithCompletionBlock(CompletionBlock completionBlock) override;
    void cancel() override;
    std::optional<TVKPrintQueueFailure> failure() const override { return failure_; }

private:
    void answered(const std::optional<QByteArray> &data, const std::optional<Error> &error);

    QString deviceHostName_;
    QString deviceQueuePath_;
    std::optional<QByteArray> PPDData_;
    CompletionBlock completionBlock_;
    IPPRequestPtr request_;
    std::shared_ptr<IPPRequestDelegate> requestDelegate_;
    std::optional<TVKPrintQueueFailure> failure_;
};

} // namespace pravon
