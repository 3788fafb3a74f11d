// The transport for one device base URL. It may first have to find its transport (resolving);
// afterwards it hands out one stream per request. Used on the thread of the operation that
// resolves it and runs its requests.
//
// Calling order: startResolving(); spin the run loop until isResolvingCompleted() or a time-out;
// cancelResolving() (a result already reached is kept); then, when isResolved(), one
// streamForRequest() per request, else fail with resolvingError().
#pragma once

#include "devicekit/http/IVKHTTPStream.h"
#include "devicekit/http/VKHTTPMessage.h"
#include "platform/foundation/Error.h"

#include <memory>
#include <optional>

namespace pravon {

class IVKHTTPStreamProvider {
public:
    virtual ~IVKHTTPStreamProvider() = default;
    virtual void startResolving() = 0;
    virtual void cancelResolving() = 0;
    // A new, unopened stream for the request, or null. The stream keeps this very message: fields
    // set on it before the stream is opened still go out.
    virtual IVKHTTPStreamRef streamForRequest(const VKHTTPMessageRef &request) = 0;
    virtual bool isResolved() const = 0;
    virtual bool isResolvingCompleted() const = 0;
    virtual std::optional<Error> resolvingError() const = 0;
};

using IVKHTTPStreamProviderRef = std::shared_ptr<IVKHTTPStreamProvider>;

} // namespace pravon
