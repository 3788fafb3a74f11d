// One analytics property, named by its tracking identifier: its own configuration, layered over
// the client's, and an activity pipeline that carries each hit to the collection endpoint.
// Sending a hit queues a time-stamped copy; hits go out when the tracker is dispatched. The
// Google Analytics tracker keeps an offline store under the program's cache folder (one file per
// application version and tracking identifier): every hit is written there first, read back one
// at a time once dispatched, sent, and deleted after it was sent. When the store cannot be
// placed, hits wait in memory. The store's folders are made owner-only. At quit
// (waitForStoreWrites) and at close every hit still queued is stored before the store is let go;
// removePendingActivities drops them. Each send asks the tracker's current opt-out.
// Threads: the main thread; the store filters run on a serial store queue of the tracker's own.
// Owns: its configuration and its pipeline; the client is held weakly.
#pragma once

#include "analytics/kit/ITLKParentConfigProvider.h"
#include "analytics/kit/ITLKTracker.h"
#include "analytics/kit/TLKPipeline.h"

#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

namespace pravon {

class Bundle;
class DispatchQueue;
class TLKActivityStore;

class TLKTracker : public ITLKTracker,
                   public ITLKParentConfigProvider,
                   public ITLKPipelineDelegate,
                   public std::enable_shared_from_this<TLKTracker> {
public:
    static inline const QString StoreQueueLabel = QStringLiteral("com.Tallykit.activityStoreFilter");
    static inline const QString StoreFileNameFormat = QStringLiteral("Tallykit-%1-%2.sqlite");
    enum class SessionRequest : std::uint64_t { None = 0, Start = 1, End = 2 };

    static std::shared_ptr<TLKTracker> create();
    // A tracker for the Google Analytics service; nothing is created on disk here.
    static std::shared_ptr<TLKTracker> googleAnalyticsTrackerWithTrackingId(const QString &trackingId);
    // The offline store's path for an analytics type and tracking identifier below the caches
    // folder: <caches>/<bundle identifier>/<short version>/Tallykit-<type>-<identifier>.sqlite.
    // Characters other than letters, digits, ".", "_" and "-" in the identifier become "_".
    static QString storePath(const QString &cachesFolder, const Bundle &bundle, const QString &analyticsType,
                             const QString &trackingId);
    // The default pipeline for a type without a template of its own: it only logs its hits.
    static std::shared_ptr<TLKPipeline> activityPipeline();

    TLKTracker();
    ~TLKTracker() override;
    TLKTracker(const TLKTracker &) = delete;
    TLKTracker &operator=(const TLKTracker &) = delete;

    void sendActivity(const std::shared_ptr<TLKActivity> &activity) override;
    void dispatch() override;
    void close() override;
    bool hasPendingActivities() const override;
    void removePendingActivities() override;
    void resetSessionImmediately(bool startNew) override;
    std::shared_ptr<TLKConfig> config() override;
    void setConfig(const std::shared_ptr<TLKConfig> &config) override;
    std::shared_ptr<TLKConfig> parentConfig() const override;
    std::shared_ptr<TLKClient> client() const override { return client_.lock(); }
    void setClient(const std::shared_ptr<TLKClient> &client) override { client_ = client; }
    std::shared_ptr<TLKPipeline> keptPipeline() const override { return pipeline_; }
    void waitForStoreWrites() override;

    // The kept pipeline, made on first use while the tracker is open.
    std::shared_ptr<TLKPipeline> pipeline();
    void setPipeline(std::shared_ptr<TLKPipeline> pipeline) { pipeline_ = std::move(pipeline); }
    std::shared_ptr<ITLKQueue> activityQueue();
    std::shared_ptr<TLKPipeline> createActivityPipeline();
    std::shared_ptr<TLKPipeline> googleAnalyticsActivityPipeline();
    void updateQueueLimitIfNeeded();
    void updateFilterProperties(TLKQueueFilter &filter);
    void googleAnalyticsUpdateFilter(TLKQueueFilter &filter);

    void pipelineQueueDidEnqueueObjects(TLKPipeline &pipeline, ITLKQueue &queue, const QVariantList &objects) override;
    void pipelineQueueDidDequeueObjects(TLKPipeline &pipeline, ITLKQueue &queue) override;
    void pipelineFilterWillExecute(TLKPipeline &pipeline, TLKQueueFilter &filter) override;

    bool isClosed() const { return closed_; }
    SessionRequest sessionRequest() const { return sessionRequest_; }
    QString description() const;

private:
    // Closes the pipeline and the store; with keepQueuedActivities, the hits still queued are
    // stored first.
    void dropPipeline(bool keepQueuedActivities);
    std::function<bool()> optOutCheck();

    bool skipCreatingConfig_ = false;
    bool closed_ = false;
    std::shared_ptr<TLKConfig> config_;
    std::shared_ptr<TLKPipeline> pipeline_;
    std::weak_ptr<TLKClient> client_;
    SessionRequest sessionRequest_ = SessionRequest::None;
    std::shared_ptr<DispatchQueue> storeQueue_; // of the persistent pipeline
    std::shared_ptr<TLKActivityStore> store_;   // of the persistent pipeline
};

} // namespace pravon
