// The services of one device, gathered before the device is shown: they are resolved one at a
// time (a maker's IPP query fills the group's IPP data, which every service then shares), the
// group tells its delegate once it has finished resolving, and it answers whether another group
// belongs to the same device and merges a later group of that device into itself.
//
// Threads: made and resolved on the browsing thread; once reported, read, merged and trimmed
// on the main thread by its printer. The lock guards the service list, the pending list and the
// IPP data; no call out of the group (a service's resolving or IPP update, the delegate) is made
// while it is held. Owns its services and IPP data; the delegate is not owned (its holder clears
// it). Archivable: "services" and "IPPData"; a decoded group is never resolved or reported.
#pragma once

#include "discovery/bonjour/TVKService.h"
#include "platform/foundation/Coding.h"

#include <QList>
#include <QSet>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pravon {

class KeyedUnarchiver;
class TVKIPPDeviceData;
class TVKPrintServicesGroup;

class TVKPrintServicesGroupDelegate {
public:
    virtual ~TVKPrintServicesGroupDelegate() = default;
    virtual void printServicesGroupDidFinishResolving(TVKPrintServicesGroup &group) = 0;
};

class TVKPrintServicesGroup : public TVKServiceDelegate,
                              public ICoding,
                              public std::enable_shared_from_this<TVKPrintServicesGroup> {
public:
    using Clock = std::chrono::steady_clock;
    using NowFunction = std::function<Clock::time_point()>;
    using ServiceRef = std::shared_ptr<TVKService>;

    static inline const QString ClassName = QStringLiteral("TVKPrintServicesGroup");
    // A group with nothing pending is reported at this age...
    static constexpr std::chrono::milliseconds SettledReportAge{10000};
    // ...and any group at this age, its resolving cancelled.
    static constexpr std::chrono::milliseconds LatestReportAge{20000};

    // A new group, made now by `now` (the steady clock when empty).
    static std::shared_ptr<TVKPrintServicesGroup> make(NowFunction now = {});
    ~TVKPrintServicesGroup() override;
    TVKPrintServicesGroup(const TVKPrintServicesGroup &) = delete;
    TVKPrintServicesGroup &operator=(const TVKPrintServicesGroup &) = delete;

    void lock() { accessLock_.lock(); }
    void unlock() { accessLock_.unlock(); }

    TVKPrintServicesGroupDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKPrintServicesGroupDelegate *delegate) { delegate_ = delegate; }
    // A copy of the services, taken under the lock.
    QList<ServiceRef> servicesList() const;
    QList<ServiceRef> pendingServices() const;
    std::shared_ptr<TVKIPPDeviceData> IPPData() const;
    void setIPPData(std::shared_ptr<TVKIPPDeviceData> data);
    std::optional<Clock::time_point> creationDate() const { return creationDate_; }

    // False for a service without name or one that canAppendService refuses; otherwise adds it
    // and hands it the group's IPP data, or queues it for resolving.
    bool appendService(const ServiceRef &service);
    bool canAppendService(const ServiceRef &service) const;
    bool removeService(const ServiceRef &service);
    bool removeServiceWithID(const QString &identifier);
    bool containsService(const TVKService &service) const;
    bool belongsToTheSameDeviceWithGroup(const TVKPrintServicesGroup &group) const;
    bool canMergeWithGroup(const TVKPrintServicesGroup *group) const;
    // Shares the IPP data between both groups (when they may merge) and takes in the other
    // group's services (always); they are not queued for resolving.
    bool mergeWithServicesGroup(const std::shared_ptr<TVKPrintServicesGroup> &group);
    bool isIPPServicePresent() const;

    void startResolveService(const ServiceRef &service);
    bool startResolveNextService();
    void stopResolveService(const ServiceRef &service);
    void cancelResolveServices();
    void updateAllWithIPPData(const std::shared_ptr<TVKIPPDeviceData> &data);
    // The browser's tick: reports the group when it is old enough (see the two ages).
    void updateDiscoveryState();

    // TVKServiceDelegate
    void serviceDidResolveIPPData(TVKService &service, const std::shared_ptr<TVKIPPDeviceData> &data) override;

    // ICoding
    QString className() const override { return ClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<TVKPrintServicesGroup> decode(KeyedUnarchiver &coder);
    // The classes an archived group may hold.
    static QSet<QString> codingClassNames();
    static void registerCodingClasses();

private:
    explicit TVKPrintServicesGroup(NowFunction now, bool decoded);
    void tellDelegateFinished();
    // Adds services not yet held (set union by isEqual); with the lock held.
    void addServicesLocked(const QList<ServiceRef> &services);

    mutable std::mutex accessLock_;
    TVKPrintServicesGroupDelegate *delegate_ = nullptr;
    QList<ServiceRef> services_;
    std::shared_ptr<TVKIPPDeviceData> IPPData_;
    QList<ServiceRef> pendingServices_;
    NowFunction now_;
    std::optional<Clock::time_point> creationDate_;
    // Set while an IPP update is scheduled for the next run-loop turn; cleared to cancel it.
    std::shared_ptr<bool> scheduledUpdate_;
};

} // namespace pravon
