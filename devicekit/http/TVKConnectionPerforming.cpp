/*
 * Runs one exchange from start to finish inside the caller's operation: the provider resolves, the
 * factory makes a connection, and the run loop spins until loading completes. The factory is
 * called only after resolving succeeded, and a connection it made is closed on both ways out.
 */
#include "devicekit/http/TVKConnectionPerforming.h"

#include "platform/net/URLError.h"

namespace pravon::TVKConnectionPerforming {

Result<std::shared_ptr<VKURLConnectionConsumer>> com_qz_tarvik_performConnectionWithStreamProvider(
    VKRunLoopOperation &operation, const IVKHTTPStreamProviderRef &provider,
    const std::function<std::unique_ptr<VKURLConnection>()> &connectionFactory, Seconds resolvingTimeout,
    Seconds connectionTimeout) {
    provider->startResolving();
    operation.runUntil([&] { return provider->isResolvingCompleted(); }, resolvingTimeout);
    // Asked again because the wait can also end without a result; whatever ended it, the caller
    // gets the time-out error.
    if (!provider->isResolvingCompleted()) {
        provider->cancelResolving();
        return Error(URLError::domain(), URLError::TimedOut);
    }
    if (!provider->isResolved()) {
        provider->cancelResolving();
        return provider->resolvingError().value_or(Error(URLError::domain(), URLError::Unknown));
    }
    provider->cancelResolving();
    std::unique_ptr<VKURLConnection> connection = connectionFactory ? connectionFactory() : nullptr;
    if (!connection)
        return Error();
    const Status opened = connection->open(connectionTimeout);
    if (!opened.ok()) {
        connection->close();
        return opened.error();
    }
    // This wait has no time limit of its own; connectionTimeout was passed to open() alone.
    operation.runUntil([&] { return connection->isLoadingCompleted(); });
    connection->close();
    return connection->consumer();
}

} // namespace pravon::TVKConnectionPerforming
