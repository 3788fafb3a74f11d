/*
 * Collects one device's services and decides when the group can be reported. A new service is
 * either given the IPP data already held or put in a queue whose head is the only entry ever
 * started. The head's answer returns through serviceDidResolveIPPData, which drops the service,
 * starts the next one, or schedules the data to be spread over the whole group. A report follows
 * once an IPP service is held and the queue has run dry or data has arrived; otherwise the
 * periodic age check makes it. The mutex is not recursive, so methods copy lists under it and
 * release it before calling services, the delegate or each other.
 */
#include "discovery/network/TVKPrintServicesGroup.h"

#include "discovery/bonjour/TVKBonjourService.h"
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/bonjour/TVKIPPPrintService.h"
#include "discovery/bonjour/TVKIPPSPrintService.h"
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "discovery/wsd/TVKWSDiscoveryService.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace pravon {

namespace {
// Encoding and decoding share these keys; renaming one leaves that entry of existing archives
// unread.
const QString ServicesKey = QStringLiteral("services");
const QString IPPDataKey = QStringLiteral("IPPData");

// Compares identity, not equality: the queue must find the very object that was started and calls
// back, not another that merely equals it.
qsizetype indexOfPointer(const QList<TVKPrintServicesGroup::ServiceRef> &list, const TVKService *service) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == service)
            return i;
    return -1;
}
} // namespace

// The constructor is private, so std::make_shared cannot reach it. Shared ownership is required: a
// scheduled update finds the group again through weak_from_this and does nothing without it.
std::shared_ptr<TVKPrintServicesGroup> TVKPrintServicesGroup::make(NowFunction now) {
    return std::shared_ptr<TVKPrintServicesGroup>(new TVKPrintServicesGroup(std::move(now), false));
}

TVKPrintServicesGroup::TVKPrintServicesGroup(NowFunction now, bool decoded) : now_(std::move(now)) {
    if (!now_)
        now_ = [] { return Clock::now(); };
    // A decoded group gets no creation date, which makes updateDiscoveryState return at once.
    if (!decoded)
        creationDate_ = now_();
}

// The service being resolved was handed `this` as its delegate and may outlive the group, so it is
// detached and cancelled here.
TVKPrintServicesGroup::~TVKPrintServicesGroup() { cancelResolveServices(); }

QList<TVKPrintServicesGroup::ServiceRef> TVKPrintServicesGroup::servicesList() const {
    std::lock_guard guard(accessLock_);
    return services_;
}

QList<TVKPrintServicesGroup::ServiceRef> TVKPrintServicesGroup::pendingServices() const {
    std::lock_guard guard(accessLock_);
    return pendingServices_;
}

std::shared_ptr<TVKIPPDeviceData> TVKPrintServicesGroup::IPPData() const {
    std::lock_guard guard(accessLock_);
    return IPPData_;
}

void TVKPrintServicesGroup::setIPPData(std::shared_ptr<TVKIPPDeviceData> data) {
    std::lock_guard guard(accessLock_);
    IPPData_ = std::move(data);
}

void TVKPrintServicesGroup::addServicesLocked(const QList<ServiceRef> &services) {
    for (const ServiceRef &service : services) {
        if (!service)
            continue;
        // The check runs against the growing list, so duplicates within the input are dropped too:
        // adding two equal services to an empty group keeps only the first.
        const bool held = std::any_of(services_.cbegin(), services_.cend(),
                                      [&](const ServiceRef &s) { return s.get() == service.get() || s->isEqual(*service); });
        if (!held)
            services_.append(service);
    }
}

bool TVKPrintServicesGroup::appendService(const ServiceRef &service) {
    if (!service || service->name().isEmpty() || !canAppendService(service))
        return false;
    std::shared_ptr<TVKIPPDeviceData> data;
    {
        // Adding the service and reading the data share one lock hold. If data is stored later,
        // updateAllWithIPPData lists the services after storing it and so reaches this one;
        // neither order leaves it without data.
        std::lock_guard guard(accessLock_);
        addServicesLocked({service});
        data = IPPData_;
    }
    if (data)
        service->updateWithIPPData(data);
    else
        startResolveService(service);
    return true;
}

bool TVKPrintServicesGroup::canAppendService(const ServiceRef &service) const {
    const QList<ServiceRef> list = servicesList();
    if (list.isEmpty())
        return true;
    if (!service)
        return false;
    // The first held service of the same type decides alone, even when it says no. Only when no
    // type matches is the first service in the list asked, whatever its type.
    for (const ServiceRef &held : list)
        if (held->serviceType() == service->serviceType())
            return held->belongsToSameDeviceWithService(service.get());
    return list.first()->belongsToSameDeviceWithService(service.get());
}

bool TVKPrintServicesGroup::removeService(const ServiceRef &service) {
    if (!service)
        return false;
    ServiceRef removed;
    {
        std::lock_guard guard(accessLock_);
        for (qsizetype i = 0; i < services_.size(); ++i) {
            if (services_.at(i)->isEqualToService(*service)) {
                removed = services_.takeAt(i);
                break;
            }
        }
    }
    if (!removed)
        return false;
    // Passes on the held object rather than the argument, because the queue is searched by pointer
    // and the argument may only be equal to it. The lock is already released, as
    // stopResolveService takes it again.
    stopResolveService(removed);
    return true;
}

bool TVKPrintServicesGroup::removeServiceWithID(const QString &identifier) {
    if (identifier.isEmpty())
        return false;
    // Walks a copy, so removeService can change the real list while `service` still refers to a
    // live entry.
    for (const ServiceRef &service : servicesList())
        if (service->identifier() == identifier)
            return removeService(service);
    return false;
}

bool TVKPrintServicesGroup::containsService(const TVKService &service) const {
    const QList<ServiceRef> list = servicesList();
    return std::any_of(list.cbegin(), list.cend(), [&](const ServiceRef &s) { return s->isEqualToService(service); });
}

bool TVKPrintServicesGroup::belongsToTheSameDeviceWithGroup(const TVKPrintServicesGroup &group) const {
    const QList<ServiceRef> mine = servicesList();
    const QList<ServiceRef> theirs = group.servicesList();
    // The first pair of equal type settles the answer and later pairs are not looked at; the first
    // services of both groups are compared only if no types match.
    for (const ServiceRef &a : mine)
        for (const ServiceRef &b : theirs)
            if (a->serviceType() == b->serviceType())
                return a->belongsToSameDeviceWithService(b.get());
    if (mine.isEmpty() || theirs.isEmpty())
        return false;
    return mine.first()->belongsToSameDeviceWithService(theirs.first().get());
}

bool TVKPrintServicesGroup::canMergeWithGroup(const TVKPrintServicesGroup *group) const {
    if (!group)
        return false;
    const QList<ServiceRef> mine = servicesList();
    const QList<ServiceRef> theirs = group->servicesList();
    // Unlike belongsToTheSameDeviceWithGroup, a later pair of equal type overrides an earlier one.
    // The break leaves only the inner loop, so each Bonjour service here is compared with just the
    // first Bonjour service there. Empty means no types matched.
    std::optional<bool> decision;
    for (const ServiceRef &a : mine) {
        for (const ServiceRef &b : theirs) {
            if (a->serviceType() != b->serviceType())
                continue;
            decision = a->belongsToSameDeviceWithService(b.get());
            if (b->serviceType() == TVKService::Bonjour)
                break;
        }
    }
    if (decision)
        return *decision;
    if (mine.isEmpty() || theirs.isEmpty())
        return false;
    return mine.first()->belongsToSameDeviceWithService(theirs.first().get());
}

bool TVKPrintServicesGroup::mergeWithServicesGroup(const std::shared_ptr<TVKPrintServicesGroup> &group) {
    if (!group || group.get() == this)
        return false;
    if (canMergeWithGroup(group.get())) {
        // This group's data wins: if both hold some, the other group and its services are switched
        // to ours. If only the other has data, it is stored here and given to our services.
        const std::shared_ptr<TVKIPPDeviceData> mine = IPPData();
        if (mine) {
            group->setIPPData(mine);
            for (const ServiceRef &service : group->servicesList())
                service->updateWithIPPData(mine);
        } else {
            const std::shared_ptr<TVKIPPDeviceData> theirs = group->IPPData();
            setIPPData(theirs);
            if (theirs)
                for (const ServiceRef &service : servicesList())
                    service->updateWithIPPData(theirs);
        }
    }
    // The other list is copied before our own lock is taken, so two group locks are never held
    // together and two groups merging into each other cannot deadlock.
    const QList<ServiceRef> theirServices = group->servicesList();
    std::lock_guard guard(accessLock_);
    addServicesLocked(theirServices);
    return true;
}

// Gates every report made before the age check: a group whose services have neither of these two
// types waits for updateDiscoveryState.
bool TVKPrintServicesGroup::isIPPServicePresent() const {
    const QList<ServiceRef> list = servicesList();
    return std::any_of(list.cbegin(), list.cend(), [](const ServiceRef &s) {
        const QString type = s->type();
        return type == TVKIPPPrintService::ServiceType || type == TVKIPPSPrintService::ServiceType;
    });
}

void TVKPrintServicesGroup::startResolveService(const ServiceRef &service) {
    if (!service)
        return;
    bool wasEmpty = false;
    {
        std::lock_guard guard(accessLock_);
        // Only a service entering an empty queue is started; with A queued, B just waits behind
        // it. The test and the append share one lock hold so that two callers cannot both see an
        // empty queue.
        wasEmpty = pendingServices_.isEmpty();
        pendingServices_.append(service);
    }
    if (wasEmpty) {
        service->setDelegate(this);
        service->startResolving();
    }
}

bool TVKPrintServicesGroup::startResolveNextService() {
    ServiceRef next;
    {
        std::lock_guard guard(accessLock_);
        if (pendingServices_.isEmpty())
            return false;
        // The head stays queued while it resolves, which keeps pendingServices non-empty and holds
        // back the report at SettledReportAge.
        next = pendingServices_.first();
    }
    next->setDelegate(this);
    next->startResolving();
    return true;
}

void TVKPrintServicesGroup::stopResolveService(const ServiceRef &service) {
    {
        std::lock_guard guard(accessLock_);
        const qsizetype index = indexOfPointer(pendingServices_, service.get());
        if (index < 0)
            return;
        pendingServices_.removeAt(index);
        // An entry behind the head was never started and has no delegate set by the queue, so
        // taking it out is enough. Removing the head must also cancel it and start its successor,
        // or the queue would stall.
        if (index > 0)
            return;
    }
    service->setDelegate(nullptr);
    service->cancelResolve();
    startResolveNextService();
}

void TVKPrintServicesGroup::cancelResolveServices() {
    ServiceRef resolving;
    {
        std::lock_guard guard(accessLock_);
        if (!pendingServices_.isEmpty())
            resolving = pendingServices_.first();
        pendingServices_.clear();
        // The scheduled closure shares this flag, so clearing it turns an update already handed to
        // the run loop into a no-op.
        if (scheduledUpdate_)
            *scheduledUpdate_ = false;
        scheduledUpdate_.reset();
    }
    if (resolving) {
        resolving->setDelegate(nullptr);
        resolving->cancelResolve();
    }
}

void TVKPrintServicesGroup::updateAllWithIPPData(const std::shared_ptr<TVKIPPDeviceData> &data) {
    // Stored before the services are listed, so that a service appended in between finds the data
    // itself.
    setIPPData(data);
    for (const ServiceRef &service : servicesList())
        service->updateWithIPPData(data);
    if (isIPPServicePresent())
        tellDelegateFinished();
}

void TVKPrintServicesGroup::updateDiscoveryState() {
    if (!creationDate_)
        return;
    // For example, at 12 s a group with an empty queue is reported, while one still resolving
    // waits until 20 s, when its queue is cancelled first. Nothing records that a report was made,
    // so further calls report again for as long as the group is ticked.
    const auto age = now_() - *creationDate_;
    if (age >= LatestReportAge) {
        cancelResolveServices();
        tellDelegateFinished();
    } else if (age >= SettledReportAge && pendingServices().isEmpty()) {
        tellDelegateFinished();
    }
}

void TVKPrintServicesGroup::tellDelegateFinished() {
    // The delegate may drop its last reference to the group.
    const std::shared_ptr<TVKPrintServicesGroup> keep = weak_from_this().lock();
    if (delegate_)
        delegate_->printServicesGroupDidFinishResolving(*this);
}

void TVKPrintServicesGroup::serviceDidResolveIPPData(TVKService &service, const std::shared_ptr<TVKIPPDeviceData> &data) {
    const std::shared_ptr<TVKPrintServicesGroup> keep = weak_from_this().lock();
    service.setDelegate(nullptr);
    // Holds a reference across the removals below, so that taking the service out of both lists
    // does not destroy it while it is still in use.
    ServiceRef resolved;
    {
        std::lock_guard guard(accessLock_);
        const qsizetype index = indexOfPointer(pendingServices_, &service);
        if (index >= 0)
            resolved = pendingServices_.takeAt(index);
        if (!resolved) {
            const qsizetype held = indexOfPointer(services_, &service);
            if (held >= 0)
                resolved = services_.at(held);
        }
    }
    // A service failing this test is removed even if it delivered data. It has already left the
    // queue, so stopResolveService finds nothing and starts no successor; the end of this method
    // does that.
    if (!service.isQZDeviceService()) {
        if (resolved)
            removeService(resolved);
    } else if (data) {
        // Each answer gets its own flag and clears the one before it: if two arrive before the run
        // loop turns, only the second one's data is applied.
        auto token = std::make_shared<bool>(true);
        {
            std::lock_guard guard(accessLock_);
            if (scheduledUpdate_)
                *scheduledUpdate_ = false;
            scheduledUpdate_ = token;
        }
        std::weak_ptr<TVKPrintServicesGroup> weakSelf = weak_from_this();
        RunLoop::current()->perform([weakSelf, token, data] {
            const auto self = weakSelf.lock();
            if (!self || !*token)
                return;
            {
                std::lock_guard guard(self->accessLock_);
                if (self->scheduledUpdate_ == token)
                    self->scheduledUpdate_.reset();
            }
            self->updateAllWithIPPData(data);
        });
        // No successor is started here, since updateAllWithIPPData hands this one answer to every
        // held service.
        return;
    }
    // Reached when the service was removed or brought no data. The left operand starts the next
    // service, so the order matters: a report is considered only when nothing was left to start.
    if (!startResolveNextService() && isIPPServicePresent())
        tellDelegateFinished();
}

void TVKPrintServicesGroup::encodeWithCoder(KeyedArchiver &coder) const {
    QVariantList services;
    // Services that do not implement ICoding are left out of the archive without an error.
    for (const ServiceRef &service : servicesList())
        if (auto coded = std::dynamic_pointer_cast<ICoding>(service))
            services.append(codingVariant(coded));
    coder.encodeObject(ServicesKey, QVariant(services));
    if (const auto data = IPPData())
        coder.encodeObject(IPPDataKey, std::static_pointer_cast<ICoding>(data));
}

// Gathers the service classes and the classes nested inside them, because decode passes this set
// when reading the services. A newly archived class needs its name here and its registration in
// registerCodingClasses.
QSet<QString> TVKPrintServicesGroup::codingClassNames() {
    QSet<QString> names = TVKBonjourService::codingClassNames();
    names.insert(TVKWSDiscoveryService::ClassName);
    names.insert(TVKIPPDeviceData::ClassName);
    names.unite(TVKNetServiceInfo::codingClassNames());
    names.insert(TVKWSDiscoveryResponseInfo::ClassName);
    return names;
}

std::shared_ptr<TVKPrintServicesGroup> TVKPrintServicesGroup::decode(KeyedUnarchiver &coder) {
    auto group = std::shared_ptr<TVKPrintServicesGroup>(new TVKPrintServicesGroup({}, true));
    const QVariant services = coder.decodeObject(ServicesKey, codingClassNames());
    // Entries that are not services are skipped. The list is filled directly, without lock,
    // duplicate check or queueing, as no one else can hold the new group yet.
    for (const QVariant &value : services.toList())
        if (auto service = codingObjectCast<TVKService>(value))
            group->services_.append(service);
    group->IPPData_ = coder.decodeObjectOfClass<TVKIPPDeviceData>(IPPDataKey, {TVKIPPDeviceData::ClassName});
    return group;
}

void TVKPrintServicesGroup::registerCodingClasses() {
    TVKBonjourServices::registerClasses();
    TVKIPPDeviceData::registerForCoding();
    TVKWSDiscoveryService::registerCodingClasses();
    CodingRegistry::registerClass<TVKPrintServicesGroup>(ClassName);
}

} // namespace pravon
