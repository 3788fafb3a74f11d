// The analytics kit's entry point: one shared client per process holds the root configuration
// (tracking and client identifiers, opt-out, dispatch interval, limits), the ordered list of
// trackers and the default tracker; it makes a tracker for a tracking identifier through the
// factory of the configured analytics service, dispatches and closes its trackers, and keeps a
// one-shot dispatch timer that dispatches on its own while some tracker has hits waiting. At the
// application's quit (the shared client hears aboutToQuit) every hit its trackers queued is
// stored before the process ends.
// Threads: sharedClient() from any thread (made once); everything else on the main thread.
// Owns: its configuration, its trackers and its timer.
#pragma once

#include "analytics/kit/ITLKTracker.h"

#include <QString>
#include <memory>
#include <vector>

namespace pravon {

class RunLoopTimer;
class TLKClient;
class TLKConfig;

class ITLKClientDelegate {
public:
    virtual ~ITLKClientDelegate() = default;
    virtual void clientDidChangeTrackerPendingActivities(TLKClient &, ITLKTracker &) {}
};

class TLKClient : public std::enable_shared_from_this<TLKClient> {
public:
    using Trackers = std::vector<std::shared_ptr<ITLKTracker>>;

    static std::shared_ptr<TLKClient> sharedClient();
    static void resetSharedClient();
    static std::shared_ptr<TLKClient> create();

    TLKClient();
    ~TLKClient();
    TLKClient(const TLKClient &) = delete;
    TLKClient &operator=(const TLKClient &) = delete;

    std::shared_ptr<ITLKTracker> createTrackerWithTrackingId(const QString &trackingId, const QString &analyticsType);
    std::shared_ptr<ITLKTracker> trackerWithTrackingID(const QString &trackingId);
    std::shared_ptr<ITLKTracker> defaultTracker();
    void setDefaultTracker(const std::shared_ptr<ITLKTracker> &tracker);

    std::shared_ptr<TLKConfig> config();
    void setConfig(const std::shared_ptr<TLKConfig> &config);
    QString clientId();
    void setClientId(const QString &clientId);
    QString trackingId();
    void setTrackingId(const QString &trackingId);
    bool optOut();
    void setOptOut(bool optOut);

    Trackers trackers() const { return trackers_; }
    std::size_t trackersCount() const { return trackers_.size(); }
    void addTracker(const std::shared_ptr<ITLKTracker> &tracker);
    void insertTracker(const std::shared_ptr<ITLKTracker> &tracker, std::size_t index);
    void insertTrackers(const Trackers &trackers, const std::vector<std::size_t> &indexes);
    void removeTracker(const std::shared_ptr<ITLKTracker> &tracker);
    void removeTrackerAtIndex(std::size_t index);
    void removeTrackersInRange(std::size_t location, std::size_t length);

    void dispatch();
    void close();
    void didChangeTrackerPendingActivities(const std::shared_ptr<ITLKTracker> &tracker);
    void updateDispatchTimerIfNeeded();
    // Returns once every hit the trackers queued is in their stores.
    void waitForStoreWrites();

    std::shared_ptr<RunLoopTimer> dispatchTimer() const { return dispatchTimer_; }
    std::shared_ptr<ITLKClientDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ITLKClientDelegate> &delegate) { delegate_ = delegate; }
    bool skipCreatingConfig() const { return skipCreatingConfig_; }
    void setSkipCreatingConfig(bool skip) { skipCreatingConfig_ = skip; }
    bool skipCreatingDefaultTracker() const { return skipCreatingDefaultTracker_; }
    void setSkipCreatingDefaultTracker(bool skip) { skipCreatingDefaultTracker_ = skip; }

private:
    void dispatchTimerDidFire();

    Trackers trackers_;
    bool skipCreatingConfig_ = false;
    bool skipCreatingDefaultTracker_ = false;
    std::shared_ptr<ITLKTracker> defaultTracker_;
    std::shared_ptr<TLKConfig> config_;
    std::weak_ptr<ITLKClientDelegate> delegate_;
    std::shared_ptr<RunLoopTimer> dispatchTimer_;
};

} // namespace pravon
