// Looks up the make-and-model text that the local print server gives for a device's product
// names: one CUPS-Get-PPDs request per product, tried in the order given, until an answer lists a
// PPD of that product with a "ppd-make-and-model" value; the block gets that text, or none when
// no product gave one. A request that fails in transport or runs past kRequestTimeout counts as
// an answer without a text, so the lookup always ends.
//
// Threads: the main thread (the run loop that answers its requests); the block is called there,
// once per lookup. Owns its request; releasing the fetcher detaches and cancels it.
#pragma once

#include "ipp/transport/IPPRequest.h"
#include "ipp/transport/IPPRequestDelegate.h"
#include "platform/foundation/Duration.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace pravon {

class TVKMakeAndModelFetcher : public IPPRequestDelegate {
public:
    using CompletionHandler = std::function<void(const std::optional<QString> &makeAndModel)>;
    static constexpr Seconds kRequestTimeout{30.0};

    TVKMakeAndModelFetcher() = default;
    ~TVKMakeAndModelFetcher() override;
    TVKMakeAndModelFetcher(const TVKMakeAndModelFetcher &) = delete;
    TVKMakeAndModelFetcher &operator=(const TVKMakeAndModelFetcher &) = delete;

    // Ignored while a lookup runs, and for an empty product list or a missing block.
    void startFetchingMakeAndModelForProducts(const QStringList &products, CompletionHandler completion);
    // Ends the lookup without calling the block.
    void stopFetching();
    bool isFetching() const { return fetching_; }

    // The time limit of the requests sent from now on (kRequestTimeout unless set).
    void setRequestTimeout(Seconds timeout) { requestTimeout_ = timeout; }

    void requestDidReceiveResponse(IPPRequest &request, const std::shared_ptr<IPPResponse> &response,
                                   const std::optional<Error> &error) override;

private:
    void sendNextRequest();
    void dropRequest();
    void finish(const std::optional<QString> &makeAndModel);

    bool fetching_ = false;
    CompletionHandler completionHandler_;
    IPPRequestPtr request_;
    QStringList products_;
    Seconds requestTimeout_ = kRequestTimeout;
};

} // namespace pravon
