// NetService: one DNS-SD service instance (name, type, domain) and, once resolved, its host
// name, port, TXT record and socket addresses. Resolving runs through the backend's session of
// the thread that starts it and ends after the given time-out at the latest; the delegate hears
// the outcome on that thread.
//
// Threads: a service is used on one thread (the one whose run loop resolves it). Owns: the
// running resolve and its time-out timer. The delegate is not owned; its holder clears it.
#pragma once

#include "platform/dnssd/DNSSDTypes.h"
#include "platform/dnssd/IDNSSDBackend.h"
#include "platform/foundation/Duration.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

namespace pravon {

class NetService;
class RunLoopTimer;

class INetServiceDelegate {
public:
    virtual ~INetServiceDelegate() = default;
    virtual void netServiceDidResolveAddress(NetService &service) {}
    // The error dictionary has DNSSDErrorKeys::ErrorCode (DNSSDErrorCodes::Timeout for the
    // time-out) and ErrorDomain.
    virtual void netServiceDidNotResolve(NetService &service, const QVariantMap &errorDict) {}
};

class NetService : public std::enable_shared_from_this<NetService> {
public:
    static std::shared_ptr<NetService> make(const DNSSDServiceKey &key, std::shared_ptr<IDNSSDBackend> backend);
    // A service whose resolve results are already known (restored data, tests); it needs no
    // backend until it is resolved again.
    static std::shared_ptr<NetService> makeResolved(const DNSSDServiceKey &key, const DNSSDResolvedService &resolved,
                                                    std::shared_ptr<IDNSSDBackend> backend = nullptr);
    ~NetService();
    NetService(const NetService &) = delete;
    NetService &operator=(const NetService &) = delete;

    const DNSSDServiceKey &key() const { return key_; }
    const QString &name() const { return key_.name; }
    const QString &type() const { return key_.type; }
    const QString &domain() const { return key_.domain; }
    // Null before the first successful resolve.
    const QString &hostName() const { return resolved_.hostName; }
    // -1 before the first successful resolve.
    int port() const { return resolved_.port; }
    // Empty when the service has no TXT record or has not been resolved.
    const QByteArray &TXTRecordData() const { return resolved_.TXTRecordData; }
    const QList<QByteArray> &addresses() const { return resolved_.addresses; }

    INetServiceDelegate *delegate() const { return delegate_; }
    void setDelegate(INetServiceDelegate *delegate) { delegate_ = delegate; }

    // Starts resolving on the calling thread (a resolve already running is replaced). After
    // `timeout` without an answer the delegate hears netServiceDidNotResolve with
    // DNSSDErrorCodes::Timeout.
    void resolveWithTimeout(Seconds timeout);
    // Ends a running resolve; the delegate hears nothing more of it.
    void stop();
    bool isResolving() const { return bool(operation_); }

private:
    NetService(DNSSDServiceKey key, std::shared_ptr<IDNSSDBackend> backend)
        : key_(std::move(key)), backend_(std::move(backend)) {}
    void finish(const Result<DNSSDResolvedService> &result);

    DNSSDServiceKey key_;
    std::shared_ptr<IDNSSDBackend> backend_;
    DNSSDResolvedService resolved_;
    INetServiceDelegate *delegate_ = nullptr;
    std::unique_ptr<IDNSSDOperation> operation_;
    std::shared_ptr<RunLoopTimer> timeout_;
};

} // namespace pravon
