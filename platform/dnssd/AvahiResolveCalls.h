// Service and host-name resolving through avahi-daemon's ResolveService and ResolveHostName
// D-Bus methods, called asynchronously on a bus connection of our own, so that many resolves are
// in flight at once (each resolver object of the Avahi client library costs a blocking round trip
// to the daemon to make and another to free). At most `limit` calls are in flight, below the
// system bus's limit of calls awaiting an answer per connection (128 by default) and the
// daemon's limit of objects per client (each call holds one there until it answers); further
// requests wait their turn in order (host-name lookups, which complete resolves already under
// way, ahead of services), and a call refused for either limit waits its turn again while others
// are in flight. Host-name lookups are shared: one call serves every request for the
// same name and address family made while it runs, and its address serves further requests for
// HostAnswerReuseMilliseconds (the services of one device name the same host).
//
// Threads: made, used and destroyed on one thread, whose event loop delivers the answers; a
// handler is never called from inside a call of this class. Owns: the bus connection (closed at
// destruction) and the calls in flight; a call cancelled or outlived by this object answers
// nobody.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

QT_BEGIN_NAMESPACE
class QDBusMessage;
class QDBusPendingCallWatcher;
QT_END_NAMESPACE

namespace pravon {

class AvahiResolveCalls {
public:
    struct ServiceRequest {
        QString name;
        QByteArray type;          // without the final dot ("_ipp._tcp")
        QByteArray domain;        // without the final dot
        int addressProtocol = -1; // AVAHI_PROTO_INET, AVAHI_PROTO_INET6 or AVAHI_PROTO_UNSPEC
    };
    struct Answer {
        bool found = false;
        int avahiError = 0; // an AVAHI_ERR_* code when not found
        int interface = -1;
        QString hostName; // as the daemon writes it ("printer.local")
        QString address;  // numeric, without zone
        int addressProtocol = -1;
        quint16 port = 0; // services only
        // Services only: the TXT record in DNS wire form (length-prefixed strings; one empty
        // string when the service has none).
        QByteArray TXTRecordData;
    };
    using Handler = std::function<void(const Answer &)>;
    using Ticket = std::uint64_t;

    static constexpr std::size_t DefaultLimit = 96;
    static constexpr int CallTimeoutMilliseconds = 30000;
    static constexpr int HostAnswerReuseMilliseconds = 1000;

    explicit AvahiResolveCalls(std::size_t limit = DefaultLimit);
    ~AvahiResolveCalls();
    AvahiResolveCalls(const AvahiResolveCalls &) = delete;
    AvahiResolveCalls &operator=(const AvahiResolveCalls &) = delete;

    // Each handler is called once, later, on this thread, unless its ticket is cancelled.
    Ticket resolveService(const ServiceRequest &request, Handler handler);
    Ticket resolveHostAddress(const QString &hostName, int addressProtocol, Handler handler);
    // The ticket's handler is not called; a call already sent is let run, its answer serving the
    // requests still waiting for it.
    void cancel(Ticket ticket);

    std::size_t callsInFlight() const { return inFlight_.size(); }

    // The D-Bus error name of the daemon's answer as an AVAHI_ERR_* code.
    static int avahiErrorForDBusError(const QString &name);
    // The TXT strings as the daemon sends them, in DNS wire form (each cut to 255 bytes).
    static QByteArray TXTRecordFromStrings(const QList<QByteArray> &strings);
    // A ResolveService or ResolveHostName reply as an answer.
    static Answer answerFromReply(const QDBusMessage &reply);

private:
    using CallId = std::uint64_t;
    using HostKey = std::pair<QString, int>;
    using Clock = std::chrono::steady_clock;
    struct Call {
        QString method;
        QList<QVariant> arguments;
        std::set<Ticket> tickets;
        std::optional<HostKey> host;
    };

    Ticket add(CallId call, Handler handler);
    CallId queue(QString method, QList<QVariant> arguments, bool first = false);
    void launch();
    void finished(CallId id, QDBusPendingCallWatcher *watcher);
    void deliver(const std::vector<Ticket> &tickets, const Answer &answer);
    QDBusConnection &bus();

    std::size_t limit_;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> bus_;
    Ticket nextTicket_ = 1;
    CallId nextCall_ = 1;
    std::map<CallId, Call> calls_;
    std::deque<CallId> waiting_;
    std::map<CallId, QDBusPendingCallWatcher *> inFlight_;
    std::map<Ticket, std::pair<Handler, CallId>> handlers_; // CallId 0: answered from a recent host answer
    std::map<HostKey, CallId> hostCalls_;
    std::map<HostKey, std::pair<Answer, Clock::time_point>> recentHosts_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pravon
