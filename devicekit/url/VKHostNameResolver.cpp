/*
 * Looks up whichever half of a name and address pair is unknown. resolverWithHost() fills one
 * half, startResolving() sends the blocking system call to a global queue, and the answer returns
 * through the starting thread's run loop to finish(). A generation number ties each answer to the
 * start that asked for it, so that cancel() need not stop the running call.
 */
#include "devicekit/url/VKHostNameResolver.h"

#include "devicekit/runloop/VKLog.h"
#include "platform/dispatch/DispatchQueue.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

namespace pravon {

namespace {

// The socket address of a numeric host, or an empty array.
QByteArray numericAddress(const QByteArray &host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Accepts numeric text only, so a name fails here at once without a name-service query.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *result = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &result) != 0 || !result)
        return {};
    QByteArray address(reinterpret_cast<const char *>(result->ai_addr), qsizetype(result->ai_addrlen));
    freeaddrinfo(result);
    return address;
}

std::optional<QList<QByteArray>> resolveAddresses(const QByteArray &name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &result) != 0)
        return std::nullopt;
    QList<QByteArray> addresses;
    for (addrinfo *entry = result; entry; entry = entry->ai_next) {
        const QByteArray address(reinterpret_cast<const char *>(entry->ai_addr), qsizetype(entry->ai_addrlen));
        // Keeps the system's order and drops an address whose bytes are already listed.
        if (!addresses.contains(address))
            addresses.append(address);
    }
    freeaddrinfo(result);
    if (addresses.isEmpty())
        return std::nullopt;
    return addresses;
}

std::optional<QStringList> resolveNames(const QByteArray &address) {
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD makes an address without a name fail instead of coming back as numeric text.
    if (getnameinfo(reinterpret_cast<const sockaddr *>(address.constData()), socklen_t(address.size()), name,
                    sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return std::nullopt;
    return QStringList{QString::fromUtf8(name)};
}

} // namespace

std::shared_ptr<VKHostNameResolver> VKHostNameResolver::resolverWithHost(const QString &host) {
    if (host.isEmpty())
        return nullptr;
    const QByteArray text = host.toUtf8();
    // A zero byte would end the C string early: "a", zero, "b" would be looked up as "a".
    if (host.size() > MaxHostLength || text.contains('\0')) {
        VKLog(LogLevel::Warning, "[VKHostNameResolver] - Failed to create host for %@", host);
        return nullptr;
    }
    std::shared_ptr<VKHostNameResolver> resolver(new VKHostNameResolver());
    resolver->host_ = host;
    const QByteArray address = numericAddress(text);
    if (!address.isEmpty())
        resolver->IPAddresses_ = QList<QByteArray>{address};
    else
        resolver->hostNames_ = QStringList{host};
    return resolver;
}

VKHostNameResolver::~VKHostNameResolver() { cancel(); }

void VKHostNameResolver::startResolving(CompletionBlock completionBlock) {
    if (state_ == Completed) {
        if (completionBlock)
            completionBlock(*this);
        return;
    }
    if (state_ == InProgress) {
        completionBlock_ = std::move(completionBlock);
        return;
    }
    const bool haveAddresses = IPAddresses_ && !IPAddresses_->isEmpty();
    const bool haveNames = hostNames_ && !hostNames_->isEmpty();
    // Equal flags mean both halves are known or neither is. After a failed look-up one half is
    // still missing, so cancel() followed by a new start asks again.
    if (haveAddresses == haveNames) {
        // Nothing to look up (both known), or nothing to start from.
        state_ = Completed;
        if (completionBlock)
            completionBlock(*this);
        return;
    }
    state_ = InProgress;
    completionBlock_ = std::move(completionBlock);
    const quint64 generation = ++generation_;
    // Taken here because the block below runs on a queue thread, where current() would name
    // another loop.
    const std::shared_ptr<RunLoop> loop = RunLoop::current();
    // The look-up holds the resolver until it has reported.
    auto self = shared_from_this();
    if (haveAddresses) {
        const QByteArray address = IPAddresses_->first();
        DispatchQueue::global()->async([self, loop, generation, address] {
            std::optional<QStringList> names = resolveNames(address);
            // The resolver's fields are read only inside this inner block, back on the starting
            // loop; the queue thread works on its own copies.
            loop->perform([self, generation, names] { self->finish(generation, names, self->IPAddresses_); });
        });
    } else {
        const QByteArray name = hostNames_->first().toUtf8();
        DispatchQueue::global()->async([self, loop, generation, name] {
            std::optional<QList<QByteArray>> addresses = resolveAddresses(name);
            loop->perform([self, generation, addresses] { self->finish(generation, self->hostNames_, addresses); });
        });
    }
}

void VKHostNameResolver::finish(quint64 generation, std::optional<QStringList> names,
                                std::optional<QList<QByteArray>> addresses) {
    // A first start takes generation 1, a cancel makes it 2 and a restart 3. The late answer 1 is
    // then dropped although the state is again in progress.
    if (state_ != InProgress || generation != generation_)
        return; // cancelled meanwhile
    // A failed look-up stores nullopt in its half, and the state still becomes completed.
    hostNames_ = std::move(names);
    IPAddresses_ = std::move(addresses);
    state_ = Completed;
    // Moved out before the call, so the block may call cancel() or startResolving() without
    // destroying itself while it runs.
    CompletionBlock block = std::exchange(completionBlock_, nullptr);
    if (block)
        block(*this);
}

void VKHostNameResolver::cancel() {
    if (state_ == InProgress)
        ++generation_;
    state_ = NotStarted;
    completionBlock_ = nullptr;
}

} // namespace pravon
