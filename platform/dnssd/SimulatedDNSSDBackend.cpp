/*
 * Keeps the published services in tables under one mutex and plays the daemon for browses and
 * resolves. A browse registers a record, gets the matching services replayed as Found, and then
 * hears of changes from publish() and withdraw(). The backend holds records weakly; the operation
 * and the queued events hold them strongly. Events go through the run loop of the thread that
 * started the work, so handlers run without mutex_ held and may call the backend again. Destroying
 * an operation clears a flag that a queued event checks before it calls the handler.
 */
#include "platform/dnssd/SimulatedDNSSDBackend.h"

#include "platform/dispatch/RunLoop.h"

#include <algorithm>
#include <atomic>

namespace pravon {

struct SimulatedDNSSDBackend::BrowseRecord {
    QString type;
    QString domain;
    DNSSDInterfaces interfaces = DNSSDInterfaces::Any;
    std::shared_ptr<RunLoop> loop;
    IDNSSDSession::BrowseHandler handler;
    // Atomic because publish() and withdraw() may read it on one thread while the operation is
    // destroyed on another.
    std::atomic<bool> active{true};

    // `self` must be the shared pointer to this same record: the queued call holds it, so handler
    // and flag live until it runs. The flag is tested at delivery, not here, so a browse ended in
    // between hears nothing.
    void post(const DNSSDBrowseEvent &event, const std::shared_ptr<BrowseRecord> &self) {
        loop->perform([self, event] {
            if (self->active)
                self->handler(event);
        });
    }
};

namespace {

// A DNS name with and without its final dot is the same name ("local" and "local.").
QString absoluteName(const QString &name) {
    return name.endsWith(QLatin1Char('.')) ? name : name + QLatin1Char('.');
}

// Any sees both places; another value sees Loopback only, so a Network service stays hidden from
// it.
bool seenBy(SimulatedDNSSDBackend::Where where, DNSSDInterfaces interfaces) {
    return interfaces == DNSSDInterfaces::Any || where == SimulatedDNSSDBackend::Where::Loopback;
}

// An empty domain stands for "local.". Case and a final dot do not count: type "_ipp._tcp" with an
// empty domain matches a key of type "_IPP._tcp." in domain "local".
bool matches(const DNSSDServiceKey &key, const QString &type, const QString &domain) {
    const QString wantedDomain = domain.isEmpty() ? QStringLiteral("local.") : domain;
    return absoluteName(key.type).compare(absoluteName(type), Qt::CaseInsensitive) == 0 &&
           absoluteName(key.domain).compare(absoluteName(wantedDomain), Qt::CaseInsensitive) == 0;
}

class SimulatedBrowse : public IDNSSDOperation {
public:
    explicit SimulatedBrowse(std::shared_ptr<SimulatedDNSSDBackend::BrowseRecord> record) : record_(std::move(record)) {}
    ~SimulatedBrowse() override { record_->active = false; }

private:
    std::shared_ptr<SimulatedDNSSDBackend::BrowseRecord> record_;
};

class SimulatedResolve : public IDNSSDOperation {
public:
    // Shared with the queued answer, which may run after this operation is gone and must still be
    // able to read the flag.
    std::shared_ptr<std::atomic<bool>> active = std::make_shared<std::atomic<bool>>(true);
    ~SimulatedResolve() override { *active = false; }
};

} // namespace

class SimulatedSession : public IDNSSDSession {
public:
    explicit SimulatedSession(std::shared_ptr<SimulatedDNSSDBackend> backend) : backend_(std::move(backend)) {}

    std::unique_ptr<IDNSSDOperation> browse(const QString &type, const QString &domain, BrowseHandler handler,
                                            DNSSDInterfaces interfaces) override {
        auto record = std::make_shared<SimulatedDNSSDBackend::BrowseRecord>();
        record->type = type;
        record->domain = domain;
        record->interfaces = interfaces;
        // Events go to the loop of the calling thread, so browse() must be called on the thread
        // that wants them.
        record->loop = RunLoop::current();
        record->handler = std::move(handler);
        // One lock covers the registration and the replay. A service published at the same moment
        // from another thread is therefore reported once: by the loop below or by publish(), not
        // by both.
        std::lock_guard lock(backend_->mutex_);
        backend_->browses_.push_back(record);
        for (const auto &entry : backend_->services_)
            if (matches(entry.first, type, domain) && seenBy(backend_->places_[entry.first], interfaces))
                record->post({DNSSDBrowseEvent::Kind::Found, entry.first, false, {}}, record);
        return std::make_unique<SimulatedBrowse>(record);
    }

    std::unique_ptr<IDNSSDOperation> resolve(const DNSSDServiceKey &key, ResolveHandler handler) override {
        auto operation = std::make_unique<SimulatedResolve>();
        SimulatedDNSSDBackend::ResolveBehaviour behaviour;
        std::optional<DNSSDResolvedService> resolved;
        {
            // The result is copied under the lock and the lock released before the answer is
            // queued. A service withdrawn after this point is still answered with the data copied
            // here.
            std::lock_guard lock(backend_->mutex_);
            ++backend_->resolveCount_;
            backend_->resolvedKeys_.push_back(key);
            const auto b = backend_->behaviours_.find(key);
            behaviour = b == backend_->behaviours_.end() ? SimulatedDNSSDBackend::ResolveBehaviour::Answer : b->second;
            const auto s = backend_->services_.find(key);
            if (s != backend_->services_.end())
                resolved = s->second;
        }
        // The resolve has been counted by now, but nothing is queued, so the handler is never
        // called.
        if (behaviour == SimulatedDNSSDBackend::ResolveBehaviour::Never)
            return operation;
        // Dropping the data sends a forced failure down the same NotFound path as a service that
        // is not published.
        if (behaviour == SimulatedDNSSDBackend::ResolveBehaviour::Fail)
            resolved.reset();
        // The flag is cleared before the handler runs. The closure has its own reference to it, so
        // the handler may destroy the operation.
        RunLoop::current()->perform([active = operation->active, handler = std::move(handler), resolved] {
            if (!*active)
                return;
            *active = false;
            if (resolved) {
                handler(*resolved);
            } else {
                const QVariantMap dict = makeDNSSDErrorDict(DNSSDErrorCodes::NotFound, QStringLiteral("Not found."));
                handler(Error(QStringLiteral("NSNetServicesErrorDomain"), DNSSDErrorCodes::NotFound, dict));
            }
        });
        return operation;
    }

private:
    std::shared_ptr<SimulatedDNSSDBackend> backend_;
};

std::shared_ptr<SimulatedDNSSDBackend> SimulatedDNSSDBackend::make() {
    return std::shared_ptr<SimulatedDNSSDBackend>(new SimulatedDNSSDBackend());
}

void SimulatedDNSSDBackend::publish(const DNSSDServiceKey &key, const DNSSDResolvedService &resolved, Where where) {
    std::lock_guard lock(mutex_);
    // Must be asked before the assignment below, which inserts the key. A replacement returns
    // early and keeps the place of the first publication.
    const bool isNew = !services_.count(key);
    services_[key] = resolved;
    if (!isNew)
        return;
    places_[key] = where;
    for (const auto &weak : browses_)
        if (const auto record = weak.lock(); record && record->active && matches(key, record->type, record->domain) &&
                                             seenBy(where, record->interfaces))
            record->post({DNSSDBrowseEvent::Kind::Found, key, false, {}}, record);
}

void SimulatedDNSSDBackend::withdraw(const DNSSDServiceKey &key) {
    std::lock_guard lock(mutex_);
    if (!services_.erase(key))
        return;
    // Read before the erase, since the filter below needs it to tell only the browses that could
    // see the service. A behaviour set for the key stays and applies again if it is republished.
    const Where where = places_[key];
    places_.erase(key);
    for (const auto &weak : browses_)
        if (const auto record = weak.lock(); record && record->active && matches(key, record->type, record->domain) &&
                                             seenBy(where, record->interfaces))
            record->post({DNSSDBrowseEvent::Kind::Removed, key, false, {}}, record);
    // Records of ended browses expire once their last queued event is gone; their entries leave
    // the list here.
    browses_.erase(std::remove_if(browses_.begin(), browses_.end(), [](const auto &w) { return w.expired(); }),
                   browses_.end());
}

void SimulatedDNSSDBackend::setResolveBehaviour(const DNSSDServiceKey &key, ResolveBehaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviours_[key] = behaviour;
}

void SimulatedDNSSDBackend::setLocalHostName(const QString &hostName) {
    std::lock_guard lock(mutex_);
    hostName_ = hostName;
}

int SimulatedDNSSDBackend::resolveCount() const {
    std::lock_guard lock(mutex_);
    return resolveCount_;
}

std::vector<DNSSDServiceKey> SimulatedDNSSDBackend::resolvedKeys() const {
    std::lock_guard lock(mutex_);
    return resolvedKeys_;
}

std::shared_ptr<IDNSSDSession> SimulatedDNSSDBackend::sessionForCurrentThread() {
    // The session shares ownership of the backend, so the backend must itself be held by a
    // shared_ptr, as make() ensures.
    return std::make_shared<SimulatedSession>(shared_from_this());
}

QString SimulatedDNSSDBackend::localHostName() {
    std::lock_guard lock(mutex_);
    return hostName_;
}

} // namespace pravon
