/*
 * Keeps an ordered list of trackers and drives their dispatch, by explicit call or by a one-shot
 * timer. The configuration and the default tracker are made lazily on first use, and two skip
 * flags turn that off once either was cleared on purpose or the client is closing. Trackers point
 * back to the client through setClient, and one that already has a client is refused. Changes to
 * the list, dispatches and trackers' reports of pending hits all end in
 * updateDispatchTimerIfNeeded, which alone decides whether a timer should exist.
 */
#include "analytics/kit/TLKClient.h"

#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKPipeline.h"
#include "analytics/kit/TLKTracker.h"
#include "devicekit/runloop/VKFormat.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"

#include <QCoreApplication>
#include <algorithm>
#include <mutex>

namespace pravon {

namespace {

void logClientLine(TLKLogger::Tag tag, const void *receiver, int line, const QString &message) {
    TLKLogger::log(tag, QStringLiteral("TLKClient"), receiver, line, message);
}

// Held while the shared client is constructed, and it is not recursive, so nothing the constructor
// calls may call sharedClient().
std::mutex sharedClientMutex;
// Never destroyed: the shared client lives as long as the process.
std::shared_ptr<TLKClient> *sharedClientSlot = nullptr;

} // namespace

std::shared_ptr<TLKClient> TLKClient::sharedClient() {
    std::lock_guard lock(sharedClientMutex);
    if (!sharedClientSlot)
        sharedClientSlot = new std::shared_ptr<TLKClient>();
    if (!*sharedClientSlot) {
        *sharedClientSlot = create();
        TLK_LOG(logClientLine(TLKLogger::Tag::Info, sharedClientSlot->get(), __LINE__, QStringLiteral("Created shared client")));
        // At quit, the stored hits being written reach the disk before the process ends.
        if (auto *app = QCoreApplication::instance()) {
            // The connection holds the client weakly, so it does not prolong its life; once the
            // client is gone the handler does nothing. The application object must exist when the
            // shared client is first made, because the handler is connected only at that moment.
            std::weak_ptr<TLKClient> weakClient = *sharedClientSlot;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weakClient] {
                if (auto c = weakClient.lock())
                    c->waitForStoreWrites();
            });
        }
    }
    return *sharedClientSlot;
}

// Drops only the shared reference: other holders keep the old client alive, and the next
// sharedClient() makes a new one. If this was the last reference, the destructor runs under the
// mutex, so closing a tracker must not call sharedClient().
void TLKClient::resetSharedClient() {
    std::lock_guard lock(sharedClientMutex);
    if (sharedClientSlot)
        sharedClientSlot->reset();
}

std::shared_ptr<TLKClient> TLKClient::create() {
    return std::make_shared<TLKClient>();
}

TLKClient::TLKClient() {
    TLK_LOG(logClientLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Init")));
}

TLKClient::~TLKClient() {
    TLK_LOG(logClientLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Dealloc")));
    // The trackers' client reference is weak and already gone; close them and the timer.
    skipCreatingConfig_ = skipCreatingDefaultTracker_ = true;
    // The trackers are closed from a copy after the member list is emptied, so the loop does not
    // depend on trackers_ staying unchanged.
    const Trackers copy = trackers_;
    trackers_.clear();
    defaultTracker_.reset();
    for (const auto &t : copy) {
        t->setClient(nullptr);
        t->close();
    }
    if (dispatchTimer_)
        dispatchTimer_->invalidate();
}

// ---- configuration ---------------------------------------------------------------------------

std::shared_ptr<TLKConfig> TLKClient::config() {
    if (!config_ && !skipCreatingConfig_) {
        // Set before the default is made, so it is tried at most once; if it yields null, config()
        // stays null until setConfig gives one.
        skipCreatingConfig_ = true;
        config_ = TLKConfig::defaultConfig();
    }
    return config_;
}

void TLKClient::setConfig(const std::shared_ptr<TLKConfig> &config) {
    if (config == config_)
        return;
    config_ = config;
    // Replacing a configuration with null also stops config() from making a default in its place;
    // a real one lifts that block.
    skipCreatingConfig_ = !config;
}

QString TLKClient::clientId() {
    auto c = config();
    return c ? c->clientId() : QString();
}
void TLKClient::setClientId(const QString &clientId) {
    if (auto c = config())
        c->setClientId(clientId);
}
QString TLKClient::trackingId() {
    auto c = config();
    return c ? c->trackingId() : QString();
}
void TLKClient::setTrackingId(const QString &trackingId) {
    if (auto c = config())
        c->setTrackingId(trackingId);
}
bool TLKClient::optOut() {
    auto c = config();
    return c && c->optOut();
}
void TLKClient::setOptOut(bool optOut) {
    if (auto c = config())
        c->setOptOut(optOut);
}

// ---- trackers --------------------------------------------------------------------------------

std::shared_ptr<ITLKTracker> TLKClient::createTrackerWithTrackingId(const QString &trackingId,
                                                                    const QString &analyticsType) {
    if (trackingId.isEmpty())
        return nullptr;
    TLK_LOG(logClientLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Create tracker")));
    // The type is turned into a factory name and compared with the one factory known here; any
    // other type yields null. The new tracker is not added to the list, that is left to the
    // caller.
    if (TLKConfig::serviceMethodName(analyticsType, QStringLiteral("%@TrackerWithTrackingId:")) ==
        QLatin1String("googleAnalyticsTrackerWithTrackingId:"))
        return TLKTracker::googleAnalyticsTrackerWithTrackingId(trackingId);
    TLK_LOG(logClientLine(TLKLogger::Tag::Debug, this, __LINE__,
                  VKFormat("No specific factory method found to create tracker for analytics type %@", analyticsType)));
    return nullptr;
}

// Answers the tracker already listed under this identifier, so repeated calls do not create
// duplicates. Otherwise it makes one for the configured analytics type and adds it.
std::shared_ptr<ITLKTracker> TLKClient::trackerWithTrackingID(const QString &trackingId) {
    if (trackingId.isEmpty())
        return nullptr;
    for (const auto &t : trackers_) {
        auto c = t->config();
        if (c && c->trackingId() == trackingId)
            return t;
    }
    auto c = config();
    auto made = createTrackerWithTrackingId(trackingId, c ? c->analyticsType() : QString());
    if (!made) {
        TLK_LOG(logClientLine(TLKLogger::Tag::Error, this, __LINE__,
                      VKFormat("Invalid tracker to insert at position %zd", trackers_.size())));
        return nullptr;
    }
    addTracker(made);
    // insertTrackers can refuse without returning an error, so membership is checked before the
    // tracker is handed out.
    return std::find(trackers_.begin(), trackers_.end(), made) != trackers_.end() ? made : nullptr;
}

// The first listed tracker becomes the default; only an empty list leads to a new one for the
// configured tracking identifier. With no identifier the result is null, and since no flag is set,
// a later call tries again.
std::shared_ptr<ITLKTracker> TLKClient::defaultTracker() {
    if (!defaultTracker_ && !skipCreatingDefaultTracker_) {
        if (!trackers_.empty()) {
            defaultTracker_ = trackers_.front();
        } else {
            TLK_LOG(logClientLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Set default tracker.")));
            defaultTracker_ = trackerWithTrackingID(trackingId());
        }
    }
    return defaultTracker_;
}

void TLKClient::setDefaultTracker(const std::shared_ptr<ITLKTracker> &tracker) {
    if (tracker == defaultTracker_)
        return;
    // Only a tracker of this client can be the default. Null is accepted too and means no default,
    // so defaultTracker() will not pick one again by itself.
    if (!tracker || tracker->client().get() == this) {
        defaultTracker_ = tracker;
        skipCreatingDefaultTracker_ = !tracker;
        return;
    }
    TLK_LOG(logClientLine(TLKLogger::Tag::Warning, this, __LINE__,
                  VKFormat("Invalid default tracker %p to set", static_cast<const void *>(tracker.get()))));
}

void TLKClient::addTracker(const std::shared_ptr<ITLKTracker> &tracker) {
    insertTracker(tracker, trackers_.size());
}

void TLKClient::insertTracker(const std::shared_ptr<ITLKTracker> &tracker, std::size_t index) {
    if (!tracker) {
        TLK_LOG(logClientLine(TLKLogger::Tag::Error, this, __LINE__, VKFormat("Invalid tracker to insert at position %zd", index)));
        return;
    }
    insertTrackers({tracker}, {index});
}

void TLKClient::insertTrackers(const Trackers &trackers, const std::vector<std::size_t> &indexes) {
    if (trackers.empty())
        return;
    TLK_LOG(logClientLine(TLKLogger::Tag::Info, this, __LINE__,
                  VKFormat("Insert trackers (%zd) at indexes (%zd)", trackers.size(), indexes.size())));
    // All trackers are checked before the first is inserted, so one null or already owned tracker
    // refuses the whole call and leaves the list untouched. This also refuses a tracker this
    // client already has.
    for (const auto &t : trackers) {
        if (!t || t->client()) {
            TLK_LOG(logClientLine(TLKLogger::Tag::Error, this, __LINE__, QStringLiteral("Trying to insert tracker of another client.")));
            TLK_LOG(logClientLine(TLKLogger::Tag::Warning, this, __LINE__,
                          VKFormat("Skip inserting trackers (%zd) at indexes (%zd)", trackers.size(), indexes.size())));
            return;
        }
    }
    std::vector<std::size_t> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    // The client must be owned by a shared_ptr here, otherwise shared_from_this throws.
    auto self = shared_from_this();
    for (std::size_t i = 0; i < trackers.size(); ++i) {
        // Positions past the end are clamped and missing ones append: index 5 with three trackers
        // listed inserts at 3.
        const std::size_t at = i < sorted.size() ? std::min(sorted[i], trackers_.size()) : trackers_.size();
        trackers_.insert(trackers_.begin() + std::ptrdiff_t(at), trackers[i]);
        trackers[i]->setClient(self);
    }
    updateDispatchTimerIfNeeded();
}

void TLKClient::removeTracker(const std::shared_ptr<ITLKTracker> &tracker) {
    auto it = std::find(trackers_.begin(), trackers_.end(), tracker);
    if (it == trackers_.end())
        return;
    removeTrackerAtIndex(std::size_t(it - trackers_.begin()));
    if (tracker == defaultTracker_) {
        TLK_LOG(logClientLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Remove default tracker")));
        defaultTracker_.reset();
    }
}

void TLKClient::removeTrackerAtIndex(std::size_t index) {
    removeTrackersInRange(index, 1);
}

void TLKClient::removeTrackersInRange(std::size_t location, std::size_t length) {
    TLK_LOG(logClientLine(TLKLogger::Tag::Info, this, __LINE__, VKFormat("Remove trackers in range {%zd, %zd}", location, length)));
    if (location >= trackers_.size() || length == 0)
        return;
    // Subtracting from the size avoids overflow in location + length. With five trackers, location
    // 3 and length 10 this gives 2.
    const std::size_t clipped = std::min(length, trackers_.size() - location);
    TLK_LOG(logClientLine(TLKLogger::Tag::Debug, this, __LINE__,
                  VKFormat("Remove trackers in adjusted range {%zd, %zd}", location, clipped)));
    // Runs from the back so that erasing does not shift the positions still to come: for location
    // 3 and clipped 2 it erases 4, then 3.
    for (std::size_t i = location + clipped; i-- > location;) {
        auto removed = trackers_[i];
        removed->setClient(nullptr);
        trackers_.erase(trackers_.begin() + std::ptrdiff_t(i));
    }
    updateDispatchTimerIfNeeded();
}

// ---- dispatching -----------------------------------------------------------------------------

void TLKClient::dispatch() {
    TLK_LOG(logClientLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Dispatch")));
    // Called for its side effect: a client without trackers gets its default one, which the loop
    // below then dispatches too.
    defaultTracker();
    const Trackers copy = trackers_;
    for (const auto &t : copy)
        t->dispatch();
    updateDispatchTimerIfNeeded();
}

void TLKClient::close() {
    TLK_LOG(logClientLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Close")));
    // Both flags are set before the trackers close, so a getter called meanwhile cannot create a
    // new configuration or default tracker. The trackers stay in the list.
    skipCreatingConfig_ = true;
    skipCreatingDefaultTracker_ = true;
    const Trackers copy = trackers_;
    for (const auto &t : copy)
        t->close();
    if (config_)
        setConfig(nullptr);
    updateDispatchTimerIfNeeded();
}

void TLKClient::waitForStoreWrites() {
    const Trackers copy = trackers_;
    for (const auto &t : copy)
        t->waitForStoreWrites();
}

void TLKClient::didChangeTrackerPendingActivities(const std::shared_ptr<ITLKTracker> &tracker) {
    updateDispatchTimerIfNeeded();
    if (auto d = delegate(); d && tracker)
        d->clientDidChangeTrackerPendingActivities(*this, *tracker);
}

void TLKClient::updateDispatchTimerIfNeeded() {
    TLK_LOG(logClientLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Update dispatch timer.")));
    bool needed = false;
    for (const auto &t : trackers_) {
        const auto p = t->keptPipeline();
        // A tracker calls for the timer only if it has hits waiting and its pipeline is idle or
        // has suspended filters. A pipeline that is running normally needs no timer.
        if (t->hasPendingActivities() && p && (p->hasSuspendedFilters() || !p->hasExecutingFilters())) {
            needed = true;
            break;
        }
    }
    // A timer already set is left alone, so frequent reports of new hits do not keep postponing
    // it.
    if (needed && !dispatchTimer_) {
        const auto c = config();
        const double interval = c ? c->dispatchInterval() : 0;
        TLK_LOG(logClientLine(TLKLogger::Tag::Debug, this, __LINE__,
                      VKFormat("Detected pending activities. Setup dispatch timer {interval: %f}", interval)));
        // With an interval of zero or less, or no configuration, no timer is made and hits wait
        // for an explicit dispatch.
        if (interval > 0) {
            std::weak_ptr<TLKClient> weakSelf = weak_from_this();
            // The cap of 1e7 seconds, about 115 days, keeps a huge interval from overflowing the
            // clock's duration.
            const auto delay = std::chrono::duration_cast<RunLoop::Clock::duration>(
                std::chrono::duration<double>(std::min(interval, 1e7)));
            dispatchTimer_ = RunLoopTimer::scheduled(RunLoop::current(), RunLoop::Clock::now() + delay,
                                                     [weakSelf](RunLoopTimer &) {
                                                         // The locked reference keeps the client alive until
                                                         // the dispatch returns.
                                                         if (auto self = weakSelf.lock())
                                                             self->dispatchTimerDidFire();
                                                     });
        }
    } else if (!needed && dispatchTimer_) {
        TLK_LOG(logClientLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("No pending activities. Remove dispatch timer.")));
        dispatchTimer_->invalidate();
        dispatchTimer_.reset();
    }
}

void TLKClient::dispatchTimerDidFire() {
    TLK_LOG(logClientLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Detected periodic dispatch.")));
    // The fired timer is dropped first; otherwise the update at the end of dispatch() would take
    // it for a live one and set no successor.
    dispatchTimer_.reset();
    dispatch();
}

} // namespace pravon
