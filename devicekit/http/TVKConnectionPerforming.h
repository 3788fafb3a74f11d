// One connection run inside a run-loop operation: resolves the stream provider, opens the
// connection the factory makes and spins the operation's run loop until it completes.
// Runs on the operation's thread.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnection.h"
#include "devicekit/runloop/VKRunLoopOperation.h"

#include <functional>
#include <memory>

namespace pravon::TVKConnectionPerforming {

// The consumer of the finished connection (also when the wait ended by cancellation), or an
// error: URL-loading time-out when resolving did not complete, the provider's error when it
// failed, the connection's error when it did not open. A factory that makes no connection gives
// an error with an empty domain.
Result<std::shared_ptr<VKURLConnectionConsumer>> com_qz_tarvik_performConnectionWithStreamProvider(
    VKRunLoopOperation &operation, const IVKHTTPStreamProviderRef &provider,
    const std::function<std::unique_ptr<VKURLConnection>()> &connectionFactory, Seconds resolvingTimeout,
    Seconds connectionTimeout);

} // namespace pravon::TVKConnectionPerforming
