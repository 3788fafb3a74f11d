/*
 * Browses for and resolves DNS-SD services through the Avahi client library, with a session shared
 * by its users on one thread. A session owns the Avahi client and the poll object it runs on;
 * operations keep the session alive and register themselves in it. An operation starts at once
 * when the client is running, and otherwise waits for the state callback, which starts and stops
 * the registered operations as the daemon comes and goes. If the library cannot be loaded, another
 * session class reports the load error through the same handlers. The local host name is cached in
 * the backend under its mutex.
 */
#include "platform/dnssd/AvahiDNSSDBackend.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/dnssd/AvahiLibrary.h"
#include "platform/dnssd/AvahiQtPoll.h"
#include "platform/dnssd/AvahiResolveCalls.h"
#include "platform/dnssd/DNSSDSocketAddress.h"

#include <QThread>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <ifaddrs.h>
#include <net/if.h>

#include <functional>
#include <set>
#include <utility>

namespace pravon {

namespace {

// The index of the first interface flagged as loopback ("lo"); AVAHI_IF_UNSPEC when none is up.
AvahiIfIndex loopbackInterfaceIndex() {
    ifaddrs *list = nullptr;
    // A failed listing and a missing loopback give the same answer, so the caller has one case to
    // test.
    if (getifaddrs(&list) != 0)
        return AVAHI_IF_UNSPEC;
    AvahiIfIndex index = AVAHI_IF_UNSPEC;
    // getifaddrs can list an interface several times, once for each address; the loop condition
    // ends the search at the first index found. if_nametoindex answers 0 for a name it cannot
    // resolve, and the search then goes on.
    for (const ifaddrs *entry = list; entry && index == AVAHI_IF_UNSPEC; entry = entry->ifa_next)
        if (entry->ifa_name && (entry->ifa_flags & IFF_LOOPBACK))
            if (const unsigned found = if_nametoindex(entry->ifa_name); found != 0)
                index = AvahiIfIndex(found);
    freeifaddrs(list);
    return index;
}

// How long a resolve waits for the other address family once the service has answered.
constexpr int AddressSettleMilliseconds = 250;

// "_ipp._tcp." -> "_ipp._tcp"; Avahi writes names without the final dot.
QByteArray avahiName(const QString &name) {
    // Only one final dot is dropped: "local." becomes "local", and "." becomes empty. A browse
    // passes an empty domain on as null, which Avahi takes as its default domain.
    QString trimmed = name;
    if (trimmed.endsWith(QLatin1Char('.')))
        trimmed.chop(1);
    return trimmed.toUtf8();
}

// The reverse of avahiName(): "_ipp._tcp" becomes "_ipp._tcp.", and a name that already ends in a
// dot is unchanged. Null or empty text stays empty rather than turning into a lone dot.
QString qualified(const char *name) {
    QString text = QString::fromUtf8(name ? name : "");
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// The code comes from the caller and the text from Avahi. A resolve cut off by a lost daemon
// therefore carries the NotFound code with Avahi's text for the disconnection.
QVariantMap avahiErrorDict(const AvahiLibrary &avahi, int avahiError, int code) {
    return makeDNSSDErrorDict(code, QString::fromUtf8(avahi.strerror(avahiError)));
}

class AvahiSession;

class AvahiBrowseOperation;
class AvahiResolveOperation;

// Ties one Avahi client to the operations that use it. The session holds plain pointers to its
// operations while they hold shared references to it, so it cannot go away before they do.
class AvahiSession : public IDNSSDSession, public std::enable_shared_from_this<AvahiSession> {
public:
    // connect() runs in the body because Avahi may call clientCallback() from inside client_new;
    // by then all members are initialised.
    AvahiSession(const AvahiLibrary &avahi, std::weak_ptr<AvahiDNSSDBackend> backend)
        : avahi_(avahi), backend_(std::move(backend)), poll_(avahi) {
        connect();
    }
    // The client was created on poll_, so it has to be freed here, while that member still exists.
    ~AvahiSession() override { disconnect(); }

    std::unique_ptr<IDNSSDOperation> browse(const QString &type, const QString &domain, BrowseHandler handler,
                                            DNSSDInterfaces interfaces) override;
    std::unique_ptr<IDNSSDOperation> resolve(const DNSSDServiceKey &key, ResolveHandler handler) override;

    const AvahiLibrary &avahi() const { return avahi_; }
    AvahiClient *client() const { return client_; }

    AvahiResolveCalls &resolveCalls() { return resolveCalls_; }
    // Asks the library each time instead of keeping a copy of the state. Without a client the
    // session counts as not running, and new operations wait for startAll().
    bool isRunning() const { return client_ && avahi_.client_get_state(client_) == AVAHI_CLIENT_S_RUNNING; }
    const AvahiQtPoll &poll() const { return poll_; }

    // Operations enter on construction and leave on destruction. No lock guards these sets, so
    // operations must be made and destroyed on the session's thread.
    std::set<AvahiBrowseOperation *> browses;
    std::set<AvahiResolveOperation *> resolves;

private:
    static void clientCallback(AvahiClient *client, AvahiClientState state, void *userdata);
    void connect();
    void disconnect();
    void stateChanged(AvahiClient *client, AvahiClientState state);
    void startAll();
    void stopAll(int avahiError);

    const AvahiLibrary &avahi_;
    std::weak_ptr<AvahiDNSSDBackend> backend_;
    AvahiQtPoll poll_;
    AvahiClient *client_ = nullptr;
    // Set while a reconnect is queued, so that a further failure before it runs does not queue a
    // second one.
    bool reconnectPending_ = false;
    AvahiResolveCalls resolveCalls_;
};

// Turns Avahi's events, which come per interface and protocol, into one Found and one Removed per
// service. A browse outlives the loss of the daemon: stop() drops its browser, and start() makes a
// new one once the client runs again.
class AvahiBrowseOperation : public IDNSSDOperation {
public:
    AvahiBrowseOperation(std::shared_ptr<AvahiSession> session, QString type, QString domain,
                         IDNSSDSession::BrowseHandler handler, DNSSDInterfaces interfaces)
        : session_(std::move(session)), type_(std::move(type)), domain_(std::move(domain)),
          handler_(std::move(handler)), interfaces_(interfaces) {
        session_->browses.insert(this);
        failTimer_.setSingleShot(true);
        QObject::connect(&failTimer_, &QTimer::timeout, [this] { fail(failError_); });
        if (session_->isRunning())
            start();
    }
    // Clearing the flag tells a stop() that is still reporting to leave without touching members.
    // Leaving the set makes startAll() and stopAll() pass over this operation in the copies they
    // walk.
    ~AvahiBrowseOperation() override {
        *alive_ = false;
        session_->browses.erase(this);
        if (browser_)
            session_->avahi().service_browser_free(browser_);
    }

    // Runs again whenever the client reaches the running state, so a browse that has a browser is
    // left alone. So is one that failed, because failed_ is never reset.
    void start() {
        if (browser_ || failed_)
            return;
        const QByteArray type = avahiName(type_);
        const QByteArray domain = avahiName(domain_);
        // For a browser, AVAHI_IF_UNSPEC means every interface. A loopback browse that finds no
        // loopback must therefore end below; passing the value on would search the whole network.
        AvahiIfIndex interface = AVAHI_IF_UNSPEC;
        if (interfaces_ == DNSSDInterfaces::Loopback) {
            interface = loopbackInterfaceIndex();
            if (interface == AVAHI_IF_UNSPEC) { // no loopback interface: nothing to find there
                failed_ = true;
                failError_ = AVAHI_ERR_NO_NETWORK;
                failTimer_.start(0);
                return;
            }
        }
        // Both address families are browsed, so one service can be announced several times;
        // callback() merges the announcements.
        browser_ = session_->avahi().service_browser_new(
            session_->client(), interface, AVAHI_PROTO_UNSPEC, type.constData(),
            domain.isEmpty() ? nullptr : domain.constData(), AvahiLookupFlags(0),
            &AvahiBrowseOperation::callback, this);
        if (!browser_) {
            // Reported at the next pass, not from inside the constructor.
            failed_ = true;
            // Read at once and kept, since the client only remembers its latest error and other
            // calls may replace it before the timer fires.
            failError_ = session_->avahi().client_errno(session_->client());
            failTimer_.start(0);
        }
    }

    // The daemon went away: the browser is gone and what it found counts as removed.
    void stop() {
        if (browser_)
            session_->avahi().service_browser_free(browser_);
        browser_ = nullptr;
        // The map is emptied before the first report, so a service announced after the daemon
        // returns counts as new and gives a Found event again.
        const auto found = std::exchange(instances_, {});
        const std::shared_ptr<bool> alive = alive_;
        for (const auto &entry : found) {
            handler_({DNSSDBrowseEvent::Kind::Removed, entry.first, false, {}});
            if (!*alive)
                return;
        }
    }

private:
    static void callback(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                         AvahiLookupResultFlags, void *userdata) {
        auto *self = static_cast<AvahiBrowseOperation *>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW:
        case AVAHI_BROWSER_REMOVE: {
            const DNSSDServiceKey key{QString::fromUtf8(name), qualified(type), qualified(domain)};
            // One sighting of the service. If it appears on interface 2 over IPv4 and then IPv6,
            // only the first insertion reports Found; when the IPv4 sighting goes, the set still
            // holds one entry and nothing is reported; when the IPv6 one goes, the set is empty
            // and Removed follows.
            const std::pair<int, int> instance{interface, protocol};
            if (event == AVAHI_BROWSER_NEW) {
                auto &set = self->instances_[key];
                const bool first = set.empty();
                set.insert(instance);
                if (first)
                    self->handler_({DNSSDBrowseEvent::Kind::Found, key, false, {}});
            } else {
                // A removal for a service that is not listed had no Found event to undo, so it is
                // ignored.
                auto it = self->instances_.find(key);
                if (it == self->instances_.end())
                    return;
                it->second.erase(instance);
                if (it->second.empty()) {
                    // Erased before the report, so the handler runs with the map up to date. The
                    // event uses the local key, not the erased entry's.
                    self->instances_.erase(it);
                    self->handler_({DNSSDBrowseEvent::Kind::Removed, key, false, {}});
                }
            }
            break;
        }
        case AVAHI_BROWSER_FAILURE:
            self->fail(self->session_->avahi().client_errno(self->session_->client()));
            break;
        // These only mark progress of the initial search; the browser stays active and later
        // arrivals are still reported.
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
        case AVAHI_BROWSER_ALL_FOR_NOW:
            break;
        }
    }

    // Reached from Avahi's failure event, or from failTimer_ when start() could not make a
    // browser. Setting failed_ keeps a later return of the daemon from starting this browse again.
    void fail(int avahiError) {
        failed_ = true;
        if (browser_)
            session_->avahi().service_browser_free(browser_);
        browser_ = nullptr;
        DNSSDBrowseEvent event;
        event.kind = DNSSDBrowseEvent::Kind::Failed;
        event.errorDict = avahiErrorDict(session_->avahi(), avahiError, DNSSDErrorCodes::Unknown);
        handler_(event);
    }

    std::shared_ptr<AvahiSession> session_;
    QString type_;
    QString domain_;
    IDNSSDSession::BrowseHandler handler_;
    DNSSDInterfaces interfaces_;
    AvahiServiceBrowser *browser_ = nullptr;
    bool failed_ = false;
    int failError_ = AVAHI_ERR_FAILURE;
    QTimer failTimer_;
    // The interface and protocol pairs on which each service is seen now. An entry exists only
    // while its set has members, which is what lets callback() tell the first sighting and the
    // last removal.
    std::map<DNSSDServiceKey, std::set<std::pair<int, int>>> instances_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Resolves the service for either address family, then its host's address of the other family
// (a lookup shared with the host's other services), so that the result carries the service's
// IPv4 and IPv6 addresses; it answers when both have ended, or shortly after the service's answer.
class AvahiResolveOperation : public IDNSSDOperation {
public:
    AvahiResolveOperation(std::shared_ptr<AvahiSession> session, DNSSDServiceKey key,
                          IDNSSDSession::ResolveHandler handler)
        : session_(std::move(session)), key_(std::move(key)), handler_(std::move(handler)) {
        session_->resolves.insert(this);
        settle_.setSingleShot(true);
        QObject::connect(&settle_, &QTimer::timeout, [this] { finish(); });
        if (session_->isRunning())
            start();
    }
    ~AvahiResolveOperation() override {
        session_->resolves.erase(this);
        cancelCalls();
    }

    // started_ is never reset, so a resolve asks once: when the daemon returns, only those still
    // waiting begin.
    void start() {
        if (started_ || done_)
            return;
        started_ = true;
        serviceTicket_ = session_->resolveCalls().resolveService(
            {key_.name, avahiName(key_.type), avahiName(key_.domain), AVAHI_PROTO_UNSPEC},
            [this](const AvahiResolveCalls::Answer &answer) { serviceAnswered(answer); });
    }

    // The daemon went away.
    void stop(int avahiError) {
        // A resolve that has not started keeps waiting for the daemon. One under way ends here:
        // with the service already found it delivers the addresses it has, otherwise it fails with
        // the given error.
        if (done_ || !started_)
            return;
        cancelCalls();
        lastError_ = avahiError;
        if (found_)
            deliver();
        else
            fail();
    }

private:
    void serviceAnswered(const AvahiResolveCalls::Answer &answer) {
        // The call has ended, so its ticket is dropped first; cancelCalls() would otherwise try to
        // cancel it.
        serviceTicket_ = 0;
        if (!answer.found) {
            lastError_ = answer.avahiError;
            fail();
            return;
        }
        take(answer);
        // The service was asked for in either family, so the answer decides what is missing: an
        // IPv6 address leads to an IPv4 lookup, anything else to an IPv6 one.
        const int otherFamily =
            answer.addressProtocol == AVAHI_PROTO_INET6 ? AVAHI_PROTO_INET : AVAHI_PROTO_INET6;
        hostTicket_ = session_->resolveCalls().resolveHostAddress(
            answer.hostName, otherFamily,
            [this](const AvahiResolveCalls::Answer &host) { hostAnswered(host); });
        // Bounds the wait for the second family. A host answer after 80 ms ends the resolve then,
        // with both addresses; if none has come after 250 ms, the service's own answer is
        // delivered alone.
        settle_.start(AddressSettleMilliseconds);
    }

    void hostAnswered(const AvahiResolveCalls::Answer &answer) {
        hostTicket_ = 0;
        // A host without an address of the other family is not a failure: the service's answer is
        // already in result_ and is delivered by finish().
        if (answer.found)
            addAddress(answer);
        finish();
    }

    void take(const AvahiResolveCalls::Answer &answer) {
        // The port has to be stored before addAddress() runs, because the socket address is built
        // from result_.port.
        if (!found_) {
            found_ = true;
            result_.hostName = qualified(answer.hostName.toUtf8().constData());
            result_.port = answer.port;
            result_.TXTRecordData = answer.TXTRecordData;
        }
        addAddress(answer);
    }

    void addAddress(const AvahiResolveCalls::Answer &answer) {
        if (answer.address.isEmpty())
            return;
        // The interface index is appended as the scope: "fe80::1" seen on interface 2 becomes
        // "fe80::1%2".
        QString host = answer.address;
        // A link-local IPv6 address is only usable with its interface.
        if (answer.addressProtocol == AVAHI_PROTO_INET6 &&
            host.startsWith(QLatin1String("fe80"), Qt::CaseInsensitive))
            host += QStringLiteral("%%1").arg(answer.interface);
        // Text that does not parse as a numeric address is skipped, and an address already in the
        // list is not added twice.
        if (const auto sockaddr =
                DNSSDSocketAddress::fromNumericHost(host, static_cast<quint16>(result_.port)))
            if (!result_.addresses.contains(*sockaddr))
                result_.addresses.append(*sockaddr);
    }

    void finish() {
        if (found_)
            deliver();
        else
            fail();
    }

    // Ends the resolution once: the settle timer and the library's calls stop. False when it
    // has ended already.
    bool conclude() {
        // The settle timer, the host's answer and a lost daemon can each try to end the resolve.
        // The first one gets true, so the handler is called at most once.
        if (done_)
            return false;
        done_ = true;
        settle_.stop();
        cancelCalls();
        return true;
    }

    void deliver() {
        if (!conclude())
            return;
        const auto handler = std::move(handler_);
        handler(result_);
    }

    void fail() {
        if (!conclude())
            return;
        const auto handler = std::move(handler_);
        // Only Avahi's timeout keeps a code of its own; every other error is reported as NotFound,
        // with Avahi's text in the dictionary to tell them apart. The Error below takes its code
        // from that same dictionary.
        QVariantMap dict = avahiErrorDict(session_->avahi(), lastError_,
                                          lastError_ == AVAHI_ERR_TIMEOUT ? DNSSDErrorCodes::Timeout
                                                                          : DNSSDErrorCodes::NotFound);
        handler(Error(QStringLiteral("NSNetServicesErrorDomain"),
                      dict.value(DNSSDErrorKeys::ErrorCode).toInt(), dict));
    }

    void cancelCalls() {
        // Zero means that no call is under way. Each ticket is zeroed as it is handed to cancel(),
        // so calling this again, as stop() followed by conclude() does, cancels nothing twice.
        for (AvahiResolveCalls::Ticket *ticket : {&serviceTicket_, &hostTicket_})
            if (*ticket)
                session_->resolveCalls().cancel(std::exchange(*ticket, 0));
    }

    std::shared_ptr<AvahiSession> session_;
    DNSSDServiceKey key_;
    IDNSSDSession::ResolveHandler handler_;
    AvahiResolveCalls::Ticket serviceTicket_ = 0;
    AvahiResolveCalls::Ticket hostTicket_ = 0;
    bool started_ = false;
    bool found_ = false;
    bool done_ = false;
    int lastError_ = AVAHI_ERR_FAILURE;
    DNSSDResolvedService result_;
    QTimer settle_;
};

std::unique_ptr<IDNSSDOperation> AvahiSession::browse(const QString &type, const QString &domain,
                                                      BrowseHandler handler, DNSSDInterfaces interfaces) {
    return std::make_unique<AvahiBrowseOperation>(shared_from_this(), type, domain, std::move(handler),
                                                  interfaces);
}

std::unique_ptr<IDNSSDOperation> AvahiSession::resolve(const DNSSDServiceKey &key, ResolveHandler handler) {
    return std::make_unique<AvahiResolveOperation>(shared_from_this(), key, std::move(handler));
}

void AvahiSession::clientCallback(AvahiClient *client, AvahiClientState state, void *userdata) {
    static_cast<AvahiSession *>(userdata)->stateChanged(client, state);
}

void AvahiSession::connect() {
    int error = 0;
    // NO_FAIL: wait for a daemon that is not running yet instead of failing.
    client_ =
        avahi_.client_new(poll_.poll(), AVAHI_CLIENT_NO_FAIL, &AvahiSession::clientCallback, this, &error);
}

// The null pointer makes isRunning() answer false until connect() has a new client.
void AvahiSession::disconnect() {
    if (client_)
        avahi_.client_free(client_);
    client_ = nullptr;
}

// Drives the registered operations from the client's state. CONNECTING stops them but keeps the
// client, which may still reach RUNNING; FAILURE stops them and queues a replacement client.
// client_ must be set first, because operations started from here read it through client().
void AvahiSession::stateChanged(AvahiClient *client, AvahiClientState state) {
    // The callback also runs inside avahi_client_new, before client_ is set.
    client_ = client;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name is noted in all three connected states, though operations wait for
        // RUNNING. A collision can change the name, and the next report then replaces the one
        // stored.
        if (const auto backend = backend_.lock())
            if (const char *name = avahi_.client_get_host_name(client))
                backend->noteHostName(QString::fromUtf8(name));
        if (state == AVAHI_CLIENT_S_RUNNING)
            startAll();
        break;
    case AVAHI_CLIENT_CONNECTING:
        stopAll(AVAHI_ERR_DISCONNECTED);
        break;
    case AVAHI_CLIENT_FAILURE: {
        const int error = avahi_.client_errno(client);
        stopAll(error);
        // Start over with a new client, outside the library's callback.
        if (!reconnectPending_) {
            reconnectPending_ = true;
            std::weak_ptr<AvahiSession> weak = weak_from_this();
            QTimer::singleShot(0, [weak] {
                if (const auto self = weak.lock()) {
                    // Cleared before connect(), whose callback may report a new failure at once
                    // and must be able to queue another reconnect.
                    self->reconnectPending_ = false;
                    self->disconnect();
                    self->connect();
                }
            });
        }
        break;
    }
    }
}

void AvahiSession::startAll() {
    // Walks a copy, since handlers called along the way may create or destroy operations and so
    // change the set. The lookup in the live set skips an operation destroyed since the copy was
    // made.
    for (AvahiBrowseOperation *browse : std::set<AvahiBrowseOperation *>(browses))
        if (browses.count(browse))
            browse->start();
    for (AvahiResolveOperation *resolve : std::set<AvahiResolveOperation *>(resolves))
        if (resolves.count(resolve))
            resolve->start();
}

void AvahiSession::stopAll(int avahiError) {
    for (AvahiBrowseOperation *browse : std::set<AvahiBrowseOperation *>(browses))
        if (browses.count(browse))
            browse->stop();
    for (AvahiResolveOperation *resolve : std::set<AvahiResolveOperation *>(resolves))
        if (resolves.count(resolve))
            resolve->stop(avahiError);
}

// For the short-lived client in localHostName(), which reads the name right after creation and
// follows no state changes.
void noopClientCallback(AvahiClient *, AvahiClientState, void *) {}

// An operation of a session without the client library: it reports its failure once, at the
// thread's next pass (never from inside the call that made it), unless destroyed first.
class AvahiUnavailableOperation : public IDNSSDOperation {
public:
    explicit AvahiUnavailableOperation(std::function<void()> report) : report_(std::move(report)) {
        // The timer may fire after the operation is gone. alive_ is its only owner of the flag, so
        // an expired reference means that "this" must not be used.
        QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired())
                return;
            // The report may destroy this operation.
            const std::function<void()> pending = std::move(report_);
            pending();
        });
    }

private:
    std::function<void()> report_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The session of a thread when the client library could not be loaded: every browse and resolve
// fails with the loader's description.
class AvahiUnavailableSession : public IDNSSDSession {
public:
    explicit AvahiUnavailableSession(const Error &loadError)
        : description_(loadError.localizedDescription()) {}

    std::unique_ptr<IDNSSDOperation> browse(const QString &, const QString &, BrowseHandler handler,
                                            DNSSDInterfaces) override {
        DNSSDBrowseEvent event;
        event.kind = DNSSDBrowseEvent::Kind::Failed;
        event.errorDict = makeDNSSDErrorDict(DNSSDErrorCodes::Unknown, description_);
        // The handler and the event are stored in the closure, so the report needs nothing from
        // the session when it runs.
        return std::make_unique<AvahiUnavailableOperation>(
            [handler = std::move(handler), event] { handler(event); });
    }

    std::unique_ptr<IDNSSDOperation> resolve(const DNSSDServiceKey &, ResolveHandler handler) override {
        // A resolve reports NotFound where a browse reports Unknown; the description is the
        // loader's in both.
        const QVariantMap dict = makeDNSSDErrorDict(DNSSDErrorCodes::NotFound, description_);
        return std::make_unique<AvahiUnavailableOperation>([handler = std::move(handler), dict] {
            handler(Error(QStringLiteral("NSNetServicesErrorDomain"), DNSSDErrorCodes::NotFound, dict));
        });
    }

private:
    QString description_;
};

} // namespace

AvahiDNSSDBackend::AvahiDNSSDBackend(Result<const AvahiLibrary *> library) : library_(std::move(library)) {}

const Result<const AvahiLibrary *> &AvahiDNSSDBackend::library() const {
    // A result given to the constructor takes precedence; without one the library is loaded
    // through AvahiLibrary.
    return library_ ? *library_ : AvahiLibrary::load();
}

std::shared_ptr<IDNSSDSession> AvahiDNSSDBackend::sessionForCurrentThread() {
    const Result<const AvahiLibrary *> &library = this->library();
    // This session is not entered in sessions_: it holds only the error text, so each call can
    // make its own.
    if (!library)
        return std::make_shared<AvahiUnavailableSession>(library.error());
    QThread *thread = QThread::currentThread();
    {
        std::lock_guard lock(mutex_);
        // The references are weak, so a session lives only as long as its users. A thread seen for
        // the first time gets an empty entry here, which fails to lock just like an expired one
        // and leads to a new session.
        if (auto session = sessions_[thread].lock())
            return session;
    }
    // A session is freed on its thread; from inside one of Avahi's callbacks the client cannot be
    // freed, so it is freed at the thread's next pass.
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    // Built with mutex_ released: the constructor connects, and the state callback may run inside
    // it and call noteHostName(), which takes the same mutex and would deadlock.
    auto *raw = new AvahiSession(*library.value(), weak_from_this());
    std::shared_ptr<AvahiSession> session(raw, [loop](AvahiSession *s) {
        if (s->poll().isFiring() && loop->isCurrent())
            loop->perform([s] { delete s; });
        else
            delete s;
    });
    // The lock was dropped in between, but the key is the calling thread, so a call on another
    // thread fills a different entry.
    std::lock_guard lock(mutex_);
    sessions_[thread] = session;
    return session;
}

void AvahiDNSSDBackend::noteHostName(const QString &hostName) {
    // Called from the threads of the sessions, hence the lock; the latest report wins.
    std::lock_guard lock(mutex_);
    hostName_ = hostName;
}

QString AvahiDNSSDBackend::localHostName() {
    {
        std::lock_guard lock(mutex_);
        if (!hostName_.isEmpty())
            return hostName_;
    }
    // Without the client library the name stays unknown.
    const Result<const AvahiLibrary *> &library = this->library();
    if (!library)
        return {};
    const AvahiLibrary &avahi = *library.value();
    // No session has met the daemon yet: ask it once, synchronously, with a client of our own.
    QString name;
    // The poll object is needed only to create the client and is never run. The client lives on
    // it, so the client is freed first.
    if (AvahiSimplePoll *simplePoll = avahi.simple_poll_new()) {
        int error = 0;
        // Without the NO_FAIL flag that sessions use, creation fails at once when no daemon is
        // running, so this call does not wait for one to appear.
        if (AvahiClient *client = avahi.client_new(avahi.simple_poll_get(simplePoll), AvahiClientFlags(0),
                                                   &noopClientCallback, nullptr, &error)) {
            // The text belongs to the client, so it is copied before the client is freed.
            if (const char *hostName = avahi.client_get_host_name(client))
                name = QString::fromUtf8(hostName);
            avahi.client_free(client);
        }
        avahi.simple_poll_free(simplePoll);
    }
    // An empty name is not stored, so the next call asks the daemon again.
    if (!name.isEmpty())
        noteHostName(name);
    return name;
}

} // namespace pravon
