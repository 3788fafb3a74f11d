// Hands out network streams with its proxy and certificate-validation choices; resolved from the
// start. Immutable; any thread.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "devicekit/http/VKNetworkHTTPStream.h"

namespace pravon {

class VKNetworkHTTPStreamProvider : public IVKHTTPStreamProvider {
public:
    VKNetworkHTTPStreamProvider() : VKNetworkHTTPStreamProvider(true, true) {}
    // preferPlainSocket: see HttpReadStreamOptions (for one-off fetches, which keep no connection).
    VKNetworkHTTPStreamProvider(bool useProxy, bool validateCertificates, bool preferPlainSocket = false)
        : useProxy_(useProxy), validateCertificates_(validateCertificates), preferPlainSocket_(preferPlainSocket) {}

    void startResolving() override {}
    void cancelResolving() override {}
    IVKHTTPStreamRef streamForRequest(const VKHTTPMessageRef &request) override {
        if (!request)
            return nullptr;
        return std::make_shared<VKNetworkHTTPStream>(request, useProxy_, validateCertificates_, preferPlainSocket_);
    }
    bool isResolved() const override { return true; }
    bool isResolvingCompleted() const override { return true; }
    std::optional<Error> resolvingError() const override { return std::nullopt; }

    bool useProxy() const { return useProxy_; }
    bool validateCertificates() const { return validateCertificates_; }

private:
    bool useProxy_;
    bool validateCertificates_;
    bool preferPlainSocket_;
};

} // namespace pravon
