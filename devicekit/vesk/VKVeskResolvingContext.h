// The outcome of resolving a device's Vesk base URL, shared by a session and every operation it
// makes: either a base URL with the stream provider for it, or an error. The first finish wins;
// a later one changes nothing.
// Threads: written by the resolving operation (or the session on the main thread), read by the
// access operations on the session's operation thread; every property is guarded by one lock.
// Owns: the provider reference and the error.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "platform/foundation/Error.h"

#include <QUrl>
#include <mutex>
#include <optional>

namespace pravon {

class VKVeskResolvingContext {
public:
    void finishWithBaseVeskURL(const QUrl &baseVeskURL, const IVKHTTPStreamProviderRef &streamProvider);
    void finishWithError(const Error &error);

    QUrl baseVeskURL() const;
    void setBaseVeskURL(const QUrl &url);
    IVKHTTPStreamProviderRef streamProvider() const;
    void setStreamProvider(const IVKHTTPStreamProviderRef &provider);
    std::optional<Error> error() const;
    void setError(const std::optional<Error> &error);
    bool isFinished() const;
    void setFinished(bool finished);

private:
    mutable std::mutex mutex_;
    QUrl baseVeskURL_;
    IVKHTTPStreamProviderRef streamProvider_;
    std::optional<Error> error_;
    bool finished_ = false;
};

using VKVeskResolvingContextRef = std::shared_ptr<VKVeskResolvingContext>;

} // namespace pravon
