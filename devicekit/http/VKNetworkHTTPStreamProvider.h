// Hands out network streams with its proxy and certificate-validation choices; resolved from the
// start. Immutable; any thread.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "devicekit/http/VKNetworkHTTPStream.h"

namespace pravon {

class VKNetworkHTTPStreamProvider : public IVKHTTPStreamProvider {
public:
    VKNetworkHTTPStreamProvider() : VKNetworkHTTPStreamProvider(true, true) {}
    VKNetworkHTTPStreamProvider(bool useProxy, bool validateCertificates)
        : useProxy_(useProxy), validateCertificates_(validateCertificates) {}

    void startResolving() override {}
    void cancelResolving() override {}
    IVKHTTPStreamRef streamForRequest(const VKHTTPMessageRef &request) override {
        if (!request)
            return nullptr;
        return std::make_shared<VKNetworkHTTPStream>(request, useProxy_, validateCertificates_);
    }
    bool isResolved() const override { return true; }
    bool isResolvingCompleted() const override { return true; }
    std::optional<Error> resolvingError() const override { return std::nullopt; }

    bool useProxy() const { return useProxy_; }
    bool validateCertificates() const { return validateCertificates_; }

private:
    bool useProxy_;
    bool validateCertificates_;
};

} // namespace pravon
