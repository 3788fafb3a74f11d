// The printer-attribute client over the IPP library's own connection: the request is sent to the
// printer URI (ipp and ipps become http and https, port 631 by default) and answers on the run
// loop of the starting thread. The only place in the program that accepts a server certificate
// it cannot verify: a printer's own certificate is self-signed, so a server-trust challenge for
// the printer URI's host and port is answered by accepting the certificate as presented; any
// other challenge goes on without credentials. Lives on the starting thread; owns its request
// while resolving.
#pragma once

#include "discovery/ipp/TVKIPPClient.h"

namespace pravon {

class TVKRequestConnectionIPPClient : public TVKIPPClient, public IPPRequestDelegate {
public:
    explicit TVKRequestConnectionIPPClient(QUrl printerURI) : TVKIPPClient(std::move(printerURI)) {}
    ~TVKRequestConnectionIPPClient() override;

    void startResolvingWithCompletion(Completion completion) override;
    void cancel() override;
    bool isResolving() const override { return resolving_; }
    const IPPRequestPtr &request() const { return request_; }

    // IPPRequestDelegate
    void requestDidReceiveResponse(IPPRequest &request, const std::shared_ptr<IPPResponse> &response,
                                   const std::optional<Error> &error) override;
    void requestDidReceiveAuthenticationChallenge(
        IPPRequest &request, const std::shared_ptr<IPPAuthenticationChallenge> &challenge) override;

private:
    bool resolving_ = false;
    IPPRequestPtr request_;
    Completion completionBlock_;
};

} // namespace pravon
