// Resolves a host name to its addresses, or a numeric address to its names, with the system's
// resolver (getaddrinfo/getnameinfo) on a global dispatch queue, and reports on the run loop of
// the thread that started it.
//
// Threads: a resolver lives on the thread whose run loop it was started on; startResolving(),
// cancel() and the accessors are called there, and the completion block runs there. While
// resolving, the running look-up keeps the resolver alive. Owns its results and block.
#pragma once

#include "platform/dispatch/RunLoop.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class VKHostNameResolver : public std::enable_shared_from_this<VKHostNameResolver> {
public:
    using CompletionBlock = std::function<void(VKHostNameResolver &)>;
    enum ResolveState : unsigned { NotStarted = 0, InProgress = 1, Completed = 2 };

    // Longest host text accepted.
    static constexpr qsizetype MaxHostLength = 1024;

    // A resolver for a numeric address (IPv4, or IPv6 with an optional zone such as "%eth0":
    // IPAddresses holds it, names are unknown) or else for a name (hostNames holds it). Null for
    // an empty text, and for a text that can be no host (logged at level 4).
    static std::shared_ptr<VKHostNameResolver> resolverWithHost(const QString &host);
    ~VKHostNameResolver();
    VKHostNameResolver(const VKHostNameResolver &) = delete;
    VKHostNameResolver &operator=(const VKHostNameResolver &) = delete;

    // Completed: calls the block at once. In progress: the block replaces the stored one.
    // Otherwise completes at once when both names and addresses are known, else starts the
    // look-up of whichever is missing (names of a known address, addresses of a known name).
    void startResolving(CompletionBlock completionBlock);
    // Drops the block and forgets the running look-up (its answer is ignored); the state becomes
    // not started. Results already obtained stay.
    void cancel();

    bool isCompleted() const { return state_ == Completed; }
    bool isInProgress() const { return state_ == InProgress; }
    ResolveState resolveState() const { return state_; }
    // The text the resolver was made for.
    QString host() const { return host_; }
    // Known names; nullopt when unknown or when the look-up failed.
    const std::optional<QStringList> &hostNames() const { return hostNames_; }
    // Known addresses as socket-address bytes (sockaddr_in / sockaddr_in6); nullopt when
    // unknown or when the look-up failed.
    const std::optional<QList<QByteArray>> &IPAddresses() const { return IPAddresses_; }

private:
    VKHostNameResolver() = default;
    void finish(quint64 generation, std::optional<QStringList> names, std::optional<QList<QByteArray>> addresses);

    QString host_;
    std::optional<QStringList> hostNames_;
    std::optional<QList<QByteArray>> IPAddresses_;
    CompletionBlock completionBlock_;
    ResolveState state_ = NotStarted;
    quint64 generation_ = 0;
};

} // namespace pravon
