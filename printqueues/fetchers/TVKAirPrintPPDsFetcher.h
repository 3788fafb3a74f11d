// Fetches the driverless PPD of a device: the local print server generates it from the device's
// own IPP answer through its driverless model ("driverless:<device URL>", or
// "driverless-fax:<device URL>" for the fax queue), served by one CUPS-Get-PPD request. Answers
// each start once (a one-element list, or none) and drops its block; the data are kept and answer
// later starts at once. A request that fails in transport or runs past kRequestTimeout answers
// none. When none comes, failure() says why: the print server's failure (no answer, or turned
// away with a status other than "not found"), or the device's, when the print server answers with
// no PPD because its driverless model had no answer from the device.
//
// Threads: the main thread. Owned by a std::shared_ptr (the request's block holds it weakly);
// releasing it cancels it. Owns its request and the request's delegate.
#pragma once

#include "ipp/transport/IPPRequest.h"
#include "printqueues/fetchers/ITVKPPDsFetcher.h"

#include <QUrl>
#include <memory>

namespace pravon {

class TVKAirPrintPPDsFetcher : public ITVKPPDsFetcher, public std::enable_shared_from_this<TVKAirPrintPPDsFetcher> {
public:
    static constexpr Seconds kRequestTimeout{60.0};

    explicit TVKAirPrintPPDsFetcher(QUrl deviceURL, bool fax = false);
    // The device URI as text: a DNS-SD URI names a service instance where a URL has its host,
    // which QUrl does not hold.
    explicit TVKAirPrintPPDsFetcher(QString deviceURI, bool fax = false);
    ~TVKAirPrintPPDsFetcher() override;

    const QString &deviceURI() const { return deviceURI_; }
    // The print server's model name of the device's driverless PPD; empty without a device URL.
    QString driverlessModelName() const;

    void startFetchingWithCompletionBlock(CompletionBlock completionBlock) override;
    void cancel() override;
    std::optional<TVKPrintQueueFailure> failure() const override { return failure_; }

private:
    void answered(const std::shared_ptr<IPPResponse> &response, const std::optional<QByteArray> &data,
                  const std::optional<Error> &error);

    QString deviceURI_;
    bool fax_;
    std::optional<QByteArray> PPDData_;
    std::optional<TVKPrintQueueFailure> failure_;
    CompletionBlock completionBlock_;
    IPPRequestPtr request_;
    std::shared_ptr<IPPRequestDelegate> requestDelegate_;
};

} // namespace pravon
