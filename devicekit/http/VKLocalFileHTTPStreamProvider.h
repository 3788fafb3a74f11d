// Hands out local-file streams; resolved from the start. No state; any thread.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "devicekit/http/VKLocalFileHTTPStream.h"

namespace pravon {

class VKLocalFileHTTPStreamProvider : public IVKHTTPStreamProvider {
public:
    void startResolving() override {}
    void cancelResolving() override {}
    IVKHTTPStreamRef streamForRequest(const VKHTTPMessageRef &request) override {
        return std::make_shared<VKLocalFileHTTPStream>(request);
    }
    bool isResolved() const override { return true; }
    bool isResolvingCompleted() const override { return true; }
    std::optional<Error> resolvingError() const override { return std::nullopt; }
};

} // namespace pravon
