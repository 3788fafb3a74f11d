/*
 * Turns resolve requests into asynchronous D-Bus calls to the Avahi daemon and hands each answer
 * to the handlers waiting for it. A request gets a ticket, and its call waits in waiting_ until
 * launch() finds room under limit_; finished() then reads the reply, starts the next call and
 * passes the answer to deliver(). Several tickets can share one host-name call, and a host answer
 * found recently is used again without a call. Handlers run from the event loop, not from inside
 * the request, and may cancel tickets or destroy the object, which the shared alive_ flag makes
 * detectable.
 */
#include "platform/dnssd/AvahiResolveCalls.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <avahi-common/error.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace pravon {

namespace {

const QString AvahiService = QStringLiteral("org.freedesktop.Avahi");
const QString AvahiServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
// Each string in a TXT record is preceded by a single length byte, which can count no further.
constexpr qsizetype TXTStringMaxBytes = 255;

// Tells a refusal that may pass once other calls end from a real failure. The first name is the
// daemon's own limit, the second the bus's.
bool isOverLimit(const QString &errorName) {
    return errorName == QLatin1String("org.freedesktop.Avahi.TooManyObjectsError") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.LimitsExceeded");
}

} // namespace

// A limit of 0 is raised to 1, as launch() would otherwise send nothing.
AvahiResolveCalls::AvahiResolveCalls(std::size_t limit) : limit_(limit > 0 ? limit : 1) {}

// Handlers still waiting are dropped without being called. The flag is cleared first so that a
// deliver() further up the stack, or a timer already queued for a recent answer, stops before it
// touches this object.
AvahiResolveCalls::~AvahiResolveCalls() {
    *alive_ = false;
    // A watcher may be the one whose answer is being delivered now: let go of it later.
    for (const auto &entry : inFlight_) {
        QObject::disconnect(entry.second, nullptr, nullptr, nullptr);
        entry.second->deleteLater();
    }
    if (bus_)
        QDBusConnection::disconnectFromBus(connectionName_);
}

QDBusConnection &AvahiResolveCalls::bus() {
    if (bus_ && bus_->isConnected())
        return *bus_;
    // A connection of our own: the daemon counts our calls as this client's objects and drops
    // whatever is left of them when the connection closes.
    if (bus_)
        QDBusConnection::disconnectFromBus(connectionName_);
    // Qt's connection names are shared by the whole process, so every connection gets a new
    // number. The counter is atomic because objects on different threads may connect at the same
    // time.
    static std::atomic<quint64> serial{0};
    connectionName_ = QStringLiteral("pravon-avahi-resolve-%1").arg(++serial);
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName_));
    return *bus_;
}

// Call 0 means that no call stands behind the ticket, as for a recent host answer. Any other id
// must already be in calls_.
AvahiResolveCalls::Ticket AvahiResolveCalls::add(CallId call, Handler handler) {
    const Ticket ticket = nextTicket_++;
    handlers_.emplace(ticket, std::make_pair(std::move(handler), call));
    if (call)
        calls_[call].tickets.insert(ticket);
    return ticket;
}

// Only queues the call. The caller adds its ticket before launch(), so a call is not sent before
// someone waits for it.
AvahiResolveCalls::CallId AvahiResolveCalls::queue(QString method, QList<QVariant> arguments, bool first) {
    const CallId id = nextCall_++;
    Call &call = calls_[id];
    call.method = std::move(method);
    call.arguments = std::move(arguments);
    if (first)
        waiting_.push_front(id);
    else
        waiting_.push_back(id);
    return id;
}

AvahiResolveCalls::Ticket AvahiResolveCalls::resolveService(const ServiceRequest &request, Handler handler) {
    // interface, protocol, name, type, domain, address protocol, flags
    const CallId id = queue(QStringLiteral("ResolveService"),
                            {qint32(-1), qint32(-1), request.name, QString::fromUtf8(request.type),
                             QString::fromUtf8(request.domain), qint32(request.addressProtocol), quint32(0)});
    const Ticket ticket = add(id, std::move(handler));
    launch();
    return ticket;
}

// Tries three ways in turn: a recent answer, a call for the same host that is already waiting or
// sent, and a new call. Host names are compared without regard to case, so "Printer.local" and
// "printer.local" share one call if the address protocol is also the same.
AvahiResolveCalls::Ticket AvahiResolveCalls::resolveHostAddress(const QString &hostName, int addressProtocol,
                                                                Handler handler) {
    const HostKey key{hostName.toLower(), addressProtocol};
    const auto recent = recentHosts_.find(key);
    if (recent != recentHosts_.end() &&
        Clock::now() - recent->second.second < std::chrono::milliseconds(HostAnswerReuseMilliseconds)) {
        const Ticket ticket = add(0, std::move(handler));
        const std::weak_ptr<bool> alive = alive_;
        // Copied, because the entry may be erased before the timer fires. The timer lets the
        // caller receive its ticket first, and a cancel() before then still works because
        // deliver() looks the ticket up again.
        const Answer answer = recent->second.first;
        QTimer::singleShot(0, [this, alive, ticket, answer] {
            if (const auto token = alive.lock(); token && *token)
                deliver({ticket}, answer);
        });
        return ticket;
    }
    if (const auto running = hostCalls_.find(key); running != hostCalls_.end())
        return add(running->second, std::move(handler));
    // interface, protocol, name, address protocol, flags
    // Ahead of the services waiting: it completes a resolve whose service has answered.
    const CallId id = queue(QStringLiteral("ResolveHostName"),
                            {qint32(-1), qint32(-1), hostName, qint32(addressProtocol), quint32(0)}, true);
    // Lets finished() and cancel() find the entry in hostCalls_ when the call ends.
    calls_[id].host = key;
    hostCalls_.emplace(key, id);
    const Ticket ticket = add(id, std::move(handler));
    launch();
    return ticket;
}

// An unknown or already answered ticket is ignored. A call that has been sent is not recalled: it
// keeps its place under the limit until its reply comes, and a host answer is still remembered for
// later requests.
void AvahiResolveCalls::cancel(Ticket ticket) {
    const auto found = handlers_.find(ticket);
    if (found == handlers_.end())
        return;
    const CallId id = found->second.second;
    handlers_.erase(found);
    const auto call = calls_.find(id);
    if (call == calls_.end())
        return;
    call->second.tickets.erase(ticket);
    if (!call->second.tickets.empty() || inFlight_.count(id))
        return;
    // Not sent yet and nobody waits for it any more.
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), id), waiting_.end());
    if (call->second.host)
        hostCalls_.erase(*call->second.host);
    calls_.erase(call);
}

void AvahiResolveCalls::launch() {
    // With a limit of 2 and three calls waiting, two are sent now and the third when finished()
    // frees a place.
    while (inFlight_.size() < limit_ && !waiting_.empty()) {
        const CallId id = waiting_.front();
        waiting_.pop_front();
        // Each id in waiting_ has its entry in calls_; cancel() removes both together, and at()
        // relies on that.
        const Call &call = calls_.at(id);
        QDBusMessage message =
            QDBusMessage::createMethodCall(AvahiService, QStringLiteral("/"), AvahiServerInterface, call.method);
        message.setArguments(call.arguments);
        // An answer that finds the call already finished is still delivered through the event loop.
        auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(message, CallTimeoutMilliseconds));
        inFlight_.emplace(id, watcher);
        const std::weak_ptr<bool> alive = alive_;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [this, alive, id, watcher](QDBusPendingCallWatcher *) {
                             if (const auto token = alive.lock(); token && *token)
                                 finished(id, watcher);
                         });
    }
}

void AvahiResolveCalls::finished(CallId id, QDBusPendingCallWatcher *watcher) {
    // Done first, so that this call no longer counts against the limit and the check below sees
    // only the others.
    inFlight_.erase(id);
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    // Taking the node out of the map keeps the call valid here while launch() and the handlers
    // change calls_.
    auto node = calls_.extract(id);
    if (node.empty())
        return;
    Call &call = node.mapped();
    // Over a limit: taken again once another of ours has ended.
    if (reply.type() == QDBusMessage::ErrorMessage && isOverLimit(reply.errorName()) && !inFlight_.empty() &&
        !call.tickets.empty()) {
        // The call goes back with its tickets and host key, so later requests for that host can
        // still join it. Another call must be in flight, because its end is what brings launch()
        // round again; with none, the error goes to the handlers.
        calls_.insert(std::move(node));
        waiting_.push_front(id);
        return;
    }
    const Answer answer = answerFromReply(reply);
    if (call.host) {
        // Removed before the handlers run, so that one asking for the same host again does not
        // join a finished call.
        hostCalls_.erase(*call.host);
        const Clock::time_point now = Clock::now();
        for (auto it = recentHosts_.begin(); it != recentHosts_.end();)
            it = now - it->second.second >= std::chrono::milliseconds(HostAnswerReuseMilliseconds)
                     ? recentHosts_.erase(it)
                     : std::next(it);
        // Failures are not remembered; the next request for that host asks the daemon again.
        if (answer.found)
            recentHosts_[*call.host] = {answer, now};
    }
    // Comes before deliver(), since a handler may destroy this object and nothing here may be
    // touched after that.
    launch();
    deliver(std::vector<Ticket>(call.tickets.begin(), call.tickets.end()), answer);
}

void AvahiResolveCalls::deliver(const std::vector<Ticket> &tickets, const Answer &answer) {
    // A handler may cancel other tickets or end this object: each is looked up again first.
    const std::shared_ptr<bool> alive = alive_;
    for (const Ticket ticket : tickets) {
        if (!*alive)
            return;
        const auto found = handlers_.find(ticket);
        if (found == handlers_.end())
            continue;
        // Moved out and erased before it is called, so a handler runs at most once and may cancel
        // its own ticket harmlessly.
        const Handler handler = std::move(found->second.first);
        handlers_.erase(found);
        handler(answer);
    }
}

AvahiResolveCalls::Answer AvahiResolveCalls::answerFromReply(const QDBusMessage &reply) {
    Answer answer;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        answer.avahiError = avahiErrorForDBusError(reply.errorName());
        return answer;
    }
    const QList<QVariant> args = reply.arguments();
    // The signature is checked before the arguments are read by position, and it also tells the
    // two kinds of reply apart. A host reply carries no port or TXT data, so those fields keep
    // their defaults.
    if (reply.signature() == QLatin1String("iissssisqaayu") && args.size() == 11) {
        // interface, protocol, name, type, domain, host, address protocol, address, port, txt, flags
        answer.found = true;
        answer.interface = args.at(0).toInt();
        answer.hostName = args.at(5).toString();
        answer.addressProtocol = args.at(6).toInt();
        answer.address = args.at(7).toString();
        answer.port = static_cast<quint16>(args.at(8).toUInt());
        answer.TXTRecordData = TXTRecordFromStrings(qdbus_cast<QList<QByteArray>>(args.at(9)));
    } else if (reply.signature() == QLatin1String("iisisu") && args.size() == 6) {
        // interface, protocol, name, address protocol, address, flags
        answer.found = true;
        answer.interface = args.at(0).toInt();
        answer.hostName = args.at(2).toString();
        answer.addressProtocol = args.at(3).toInt();
        answer.address = args.at(4).toString();
    } else {
        answer.avahiError = AVAHI_ERR_DBUS_ERROR;
    }
    return answer;
}

int AvahiResolveCalls::avahiErrorForDBusError(const QString &name) {
    static const std::pair<const char *, int> names[] = {
        {"org.freedesktop.Avahi.TimeoutError", AVAHI_ERR_TIMEOUT},
        {"org.freedesktop.Avahi.NotFoundError", AVAHI_ERR_NOT_FOUND},
        {"org.freedesktop.Avahi.TooManyObjectsError", AVAHI_ERR_TOO_MANY_OBJECTS},
        {"org.freedesktop.Avahi.TooManyClientsError", AVAHI_ERR_TOO_MANY_CLIENTS},
        {"org.freedesktop.Avahi.InvalidServiceNameError", AVAHI_ERR_INVALID_SERVICE_NAME},
        {"org.freedesktop.Avahi.InvalidServiceTypeError", AVAHI_ERR_INVALID_SERVICE_TYPE},
        {"org.freedesktop.Avahi.InvalidDomainNameError", AVAHI_ERR_INVALID_DOMAIN_NAME},
        {"org.freedesktop.Avahi.InvalidHostNameError", AVAHI_ERR_INVALID_HOST_NAME},
        {"org.freedesktop.Avahi.BadStateError", AVAHI_ERR_BAD_STATE},
        // The bus itself: the call's own time-out, or no daemon behind the name.
        {"org.freedesktop.DBus.Error.NoReply", AVAHI_ERR_TIMEOUT},
        {"org.freedesktop.DBus.Error.Timeout", AVAHI_ERR_TIMEOUT},
        {"org.freedesktop.DBus.Error.ServiceUnknown", AVAHI_ERR_DISCONNECTED},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", AVAHI_ERR_DISCONNECTED},
        {"org.freedesktop.DBus.Error.Disconnected", AVAHI_ERR_DISCONNECTED},
    };
    for (const auto &[text, code] : names)
        if (name == QLatin1String(text))
            return code;
    // Names not in the table still separate bus trouble from a refusal by the daemon:
    // org.freedesktop.DBus.Error.AccessDenied gives AVAHI_ERR_DBUS_ERROR, an unlisted Avahi error
    // AVAHI_ERR_FAILURE.
    return name.startsWith(QLatin1String("org.freedesktop.DBus.")) ? AVAHI_ERR_DBUS_ERROR : AVAHI_ERR_FAILURE;
}

// Joins the strings in DNS wire form, each after its length byte: "a=1" and "b" become the six
// bytes 3, a, =, 1, 1, b. Longer strings are cut at 255 bytes.
QByteArray AvahiResolveCalls::TXTRecordFromStrings(const QList<QByteArray> &strings) {
    QByteArray data;
    for (const QByteArray &string : strings) {
        const qsizetype length = std::min(string.size(), TXTStringMaxBytes);
        data.append(static_cast<char>(length));
        data.append(string.constData(), length);
    }
    // A record always holds at least one string, empty when the service has nothing to say.
    if (data.isEmpty())
        data.append('\0');
    return data;
}

} // namespace pravon
