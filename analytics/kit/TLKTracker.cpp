/*
 * Collects hits and passes them through a pipeline of filters that is made on first use.
 * sendActivity() stamps a copy of a hit and puts it in the pipeline's first queue; dispatch()
 * lifts the suspension so that waiting hits go out. For Google Analytics the pipeline stores hits
 * on disk when the store's folder is available, and otherwise keeps them in memory. Pipeline
 * events come back to the tracker, which marks session starts and ends, refreshes filter settings
 * and tells the client that pending work changed. close() ends all this for good, while
 * removePendingActivities() lets the next hit make a new pipeline.
 */
#include "analytics/kit/TLKTracker.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKActivityStore.h"
#include "analytics/kit/TLKActivityStoreFilters.h"
#include "analytics/kit/TLKClient.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKQueue.h"
#include "analytics/kit/TLKSendMeasurementActivityFilter.h"
#include "devicekit/runloop/VKFormat.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace pravon {

namespace {

void logTrackerLine(TLKLogger::Tag tag, const void *receiver, int line, const QString &message) {
    TLKLogger::log(tag, QStringLiteral("TLKTracker"), receiver, line, message);
}

// Makes the missing folders of a path, each owner-only: the store below them holds the user's
// activity.
bool makeOwnerOnlyPath(const QString &directory) {
    // Walks down the path one folder at a time: "/a/b" splits into "", "a" and "b", giving "/",
    // "/a" and "/a/b". Folders that exist are accepted and keep their mode. EEXIST is also
    // reported for a plain file, which is why the final check asks for a directory.
    const QString clean = QDir::cleanPath(directory);
    QString built;
    const QStringList parts = clean.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i == 0 && parts[i].isEmpty()) {
            built = QStringLiteral("/");
            continue;
        }
        if (parts[i].isEmpty())
            continue;
        built = built.isEmpty() || built.endsWith(QLatin1Char('/')) ? built + parts[i] : built + QLatin1Char('/') + parts[i];
        if (::mkdir(QFile::encodeName(built).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    const QFileInfo made(clean);
    return made.exists() && made.isDir();
}

// Answers null for a pipeline without a store, which has no write filter.
std::shared_ptr<TLKWriteActivityRequestFilter> writeFilterOf(const TLKPipeline &pipeline) {
    for (const auto &filter : pipeline.filters())
        if (auto write = std::dynamic_pointer_cast<TLKWriteActivityRequestFilter>(filter))
            return write;
    return nullptr;
}

const QString TrackerStartSession = QStringLiteral("startSession");
const QString TrackerEndSession = QStringLiteral("endSession");

} // namespace

std::shared_ptr<TLKTracker> TLKTracker::create() {
    return std::make_shared<TLKTracker>();
}

TLKTracker::TLKTracker() {
    TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Init")));
}

TLKTracker::~TLKTracker() {
    TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Dealloc")));
    if (!client_.expired())
        TLK_LOG(logTrackerLine(TLKLogger::Tag::Error, this, __LINE__,
                       QStringLiteral("Invalid tracker is still referenced by a client")));
    // Closing without the client (it cannot hold a tracker that is being destroyed).
    closed_ = true;
    // closed_ is already set, so pipeline() cannot make a new one. Hits still in the first queue
    // are written to the store before the pipeline goes.
    dropPipeline(true);
}

QString TLKTracker::description() const {
    return VKFormat("<TLKTracker: %p>", static_cast<const void *>(this));
}

QString TLKTracker::storePath(const QString &cachesFolder, const Bundle &bundle, const QString &analyticsType,
                              const QString &trackingId) {
    // The identifier is a setting; whatever it holds, it names one file in this folder.
    QString safeId = trackingId;
    // Replaces each character outside ASCII letters, digits, dot, underscore and hyphen, so that
    // no slash can lead into another folder: "ab/1" becomes "ab_1".
    for (QChar &c : safeId) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'.' || c == u'_' || c == u'-';
        if (!plain)
            c = u'_';
    }
    QString path = cachesFolder;
    // A component that is empty, holds a slash or is a dot name is left out, so the path stays
    // below the caches folder and is just one level shorter.
    for (const QString &component : {bundle.bundleIdentifier(), bundle.shortVersion()}) {
        if (!component.isEmpty() && !component.contains(u'/') && component != QLatin1String("..") &&
            component != QLatin1String("."))
            path += QLatin1Char('/') + component;
    }
    return path + QLatin1Char('/') + StoreFileNameFormat.arg(analyticsType, safeId);
}

std::shared_ptr<TLKTracker> TLKTracker::googleAnalyticsTrackerWithTrackingId(const QString &trackingId) {
    auto tracker = create();
    auto config = TLKConfig::googleAnalyticsConfig();
    // The identifier must be set before storePath() reads it back from the config. The store
    // location in turn must be set before the first pipeline is made, because it is read at that
    // moment.
    config->setTrackingId(trackingId);
    tracker->setConfig(config);
    const QString path =
        storePath(UserFolders::cachesFolder(), Bundle::mainBundle(), config->analyticsType(), config->trackingId());
    config->setPendingRequestsURL(QUrl::fromLocalFile(path));
    return tracker;
}

std::shared_ptr<TLKPipeline> TLKTracker::activityPipeline() {
    TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, nullptr, __LINE__, QStringLiteral("Create pipeline to log activities")));
    // This fallback for other analytics types logs each hit and answers an empty value; nothing is
    // stored or sent.
    auto filter = TLKQueueFilter::consumerQueueFilter(TLKQueue::queue(), true, DispatchQueue::main(),
                                                      [](const QVariant &object) {
                                                          const auto activity = codingObjectCast<TLKActivity>(object);
                                                          TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, nullptr, __LINE__,
                                                                         VKFormat("Consumed activity %@",
                                                                                  activity ? activity->description()
                                                                                           : object.toString())));
                                                          return QVariant();
                                                      });
    return TLKPipeline::pipelineWithFilters({filter});
}

// ---- configuration ---------------------------------------------------------------------------

std::shared_ptr<TLKConfig> TLKTracker::config() {
    if (!config_ && !skipCreatingConfig_) {
        TLK_LOG(logTrackerLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Create empty config")));
        // Set so that the empty config is made at most once. It is also what keeps config() null
        // after setConfig(nullptr) has removed one, or after close().
        skipCreatingConfig_ = true;
        config_ = std::make_shared<TLKConfig>();
        config_->setParentConfigProvider(shared_from_this());
    }
    return config_;
}

void TLKTracker::setConfig(const std::shared_ptr<TLKConfig> &config) {
    if (config == config_)
        return;
    TLK_LOG(logTrackerLine(TLKLogger::Tag::Info, this, __LINE__,
                   VKFormat("Reset config %p with %p", static_cast<const void *>(config_.get()),
                            static_cast<const void *>(config.get()))));
    // The old config is detached only while this tracker is still its provider; if another tracker
    // has taken it over, that link stays.
    if (config_ && config_->parentConfigProvider().get() == this)
        config_->setParentConfigProvider(nullptr);
    config_ = config;
    if (config_)
        config_->setParentConfigProvider(shared_from_this());
    // Removing a config also turns off the making of an empty one. Hits are then ignored, because
    // a missing config counts as opted out.
    skipCreatingConfig_ = !config_;
}

// Values come from the client's config through this link; without a client there is no parent.
std::shared_ptr<TLKConfig> TLKTracker::parentConfig() const {
    auto c = client_.lock();
    return c ? c->config() : nullptr;
}

// ---- pipeline --------------------------------------------------------------------------------

std::shared_ptr<TLKPipeline> TLKTracker::pipeline() {
    // After close() this stays null. If creation fails, pipeline_ stays empty and the next call
    // tries again.
    if (!pipeline_ && !closed_) {
        pipeline_ = createActivityPipeline();
        // The tracker must be the delegate before the first hit goes in, or that hit would miss
        // its session mark and the client would not hear of it.
        if (pipeline_)
            pipeline_->setDelegate(shared_from_this());
    }
    return pipeline_;
}

std::shared_ptr<ITLKQueue> TLKTracker::activityQueue() {
    auto p = pipeline();
    return p ? p->firstInputQueue() : nullptr;
}

std::shared_ptr<TLKPipeline> TLKTracker::createActivityPipeline() {
    const auto c = config();
    const QString type = c ? c->analyticsType() : QString();
    std::shared_ptr<TLKPipeline> made;
    if (TLKConfig::serviceMethodName(type, QStringLiteral("%@ActivityPipeline")) ==
        QLatin1String("googleAnalyticsActivityPipeline")) {
        made = googleAnalyticsActivityPipeline();
    } else {
        TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__,
                       VKFormat("No specific template method found to create activity pipeline for analytics type %@",
                                type)));
        TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Create default activity pipeline")));
        made = activityPipeline();
    }
    // A pipeline whose first filter is inactive is closed and refused, so callers get no queue
    // rather than one that nothing serves.
    if (made && !made->firstFilter()->isActive()) {
        TLK_LOG(logTrackerLine(TLKLogger::Tag::Error, this, __LINE__,
                       QStringLiteral("The first filter of the activity pipeline is not active")));
        made->close();
        return nullptr;
    }
    return made;
}

std::shared_ptr<TLKPipeline> TLKTracker::googleAnalyticsActivityPipeline() {
    TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Create Google Analytics activity pipeline")));
    const auto c = config();
    const QUrl url = c ? c->pendingRequestsURL() : QUrl();
    bool haveDirectory = false;
    QString storeFile;
    // A config without a local file address leaves haveDirectory false, and so does a folder that
    // cannot be made. Both lead to the in-memory pipeline below.
    if (url.isLocalFile()) {
        storeFile = url.toLocalFile();
        const QString directory = QFileInfo(storeFile).path();
        const QFileInfo info(directory);
        if (info.exists() && info.isDir()) {
            haveDirectory = true;
        } else if (makeOwnerOnlyPath(directory)) {
            TLK_LOG(logTrackerLine(TLKLogger::Tag::Info, this, __LINE__,
                           VKFormat("Did create directory for pending activities {%@}", directory)));
            haveDirectory = true;
        } else {
            TLK_LOG(logTrackerLine(TLKLogger::Tag::Error, this, __LINE__,
                           VKFormat("Unable to create directory {%@, %@}", directory,
                                    QStringLiteral("the folder could not be made"))));
        }
    }
    std::weak_ptr<TLKTracker> weakSelf = weak_from_this();
    if (haveDirectory) {
        auto store = TLKActivityStore::activityStoreWithURL(storeFile);
        // A hit goes from a through the write filter into the store, from there through the read
        // filter into b, through the send filter into cq, and the remove filter then deletes it
        // from the store. The write filter has no output queue: the store is the link to the read
        // filter. A hit therefore leaves the store only after its send has finished.
        auto a = TLKQueue::queue(), b = TLKQueue::queue(), cq = TLKQueue::queue();
        // The write, read and remove filters share this one serial queue, so their work on the
        // store does not overlap. Waiting on it is also how the tracker knows that store work is
        // done.
        auto storeQueue = DispatchQueue::makeSerial(StoreQueueLabel);
        auto write = TLKWriteActivityRequestFilter::create(store, a, nullptr, storeQueue);
        auto read = TLKReadActivityRequestFilter::create(store, b, storeQueue);
        auto send = TLKSendMeasurementActivityFilter::create(b, cq);
        send->setOptOutCheck(optOutCheck());
        auto remove = TLKRemoveActivityRequestFilter::create(store, cq, nullptr, storeQueue);
        auto made = TLKPipeline::pipelineWithFilters({write, read, send, remove});
        // Success and CannotExecute leave the read filter running. After another error it is
        // suspended unless hits are still pending. The tracker is held weakly, because it owns the
        // pipeline that owns this block.
        read->setCompletionBlock([weakSelf](TLKQueueFilter &filter, const QVariant &, const std::optional<Error> &error) {
            if (!error || (error->domain == TLKQueueFilter::ErrorDomain && error->code == TLKQueueFilter::CannotExecute))
                return;
            TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, nullptr, __LINE__, VKFormat("Suspend %@", filter.description())));
            if (auto self = weakSelf.lock())
                filter.setSuspended(!self->hasPendingActivities());
        });
        // Nothing is read from the store until dispatch() lifts this. The write filter is not
        // suspended, so hits are still stored in the meantime.
        read->setSuspended(true);
        // The store is opened on its queue at once, so the count the pending check reads is known
        // early and the main thread never opens the file.
        storeQueue->async([store] { store->context(); });
        storeQueue_ = storeQueue;
        store_ = store;
        return made;
    }
    // Here hits live in the queue alone and are lost with the pipeline.
    auto queue = TLKQueue::queue();
    auto send = TLKSendMeasurementActivityFilter::create(queue, nullptr);
    send->setOptOutCheck(optOutCheck());
    auto made = TLKPipeline::pipelineWithFilters({send});
    // Held strongly on purpose of lifetime: the tracker stays alive as long as this block does, so
    // releasing the last outside reference does not end it. close() or removePendingActivities()
    // breaks the cycle through dropPipeline().
    auto strongSelf = shared_from_this();
    send->setCompletionBlock([strongSelf](TLKQueueFilter &filter, const QVariant &, const std::optional<Error> &error) {
        // An error the filter cannot proceed after, such as an unreachable server, suspends
        // sending until the next dispatch(). Other errors let it go on to the next hit.
        if (!filter.canProceedWithNextObjectAfterCompletionWithError(error)) {
            TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, nullptr, __LINE__, VKFormat("Suspend %@", filter.description())));
            filter.setSuspended(true);
        }
    });
    send->setSuspended(true);
    return made;
}

// The setting is read at each call, so opting out also stops hits queued earlier. A tracker that
// is gone or has no config counts as opted out.
std::function<bool()> TLKTracker::optOutCheck() {
    std::weak_ptr<TLKTracker> weakSelf = weak_from_this();
    return [weakSelf] {
        auto self = weakSelf.lock();
        const auto c = self ? self->config() : nullptr;
        return !c || c->optOut();
    };
}

void TLKTracker::waitForStoreWrites() {
    // Nothing to wait for without a store. On the store queue itself a sync() would wait for its
    // own caller and never return.
    if (!storeQueue_ || storeQueue_->isCurrent())
        return;
    // The write filter takes one hit per execution and starts the next from the main run loop,
    // which does not run again at quit: every hit still queued is stored here at once.
    if (pipeline_) {
        if (auto write = writeFilterOf(*pipeline_))
            write->storeQueuedObjects();
    }
    // The queue is serial, so this empty block runs after the writes already submitted.
    storeQueue_->sync([] {});
}

// The order matters: queued hits are stored while the write filter still works, then the pipeline
// is closed, then the store. With keepQueuedActivities false, hits not yet stored are dropped.
// Called again without a pipeline or store, it does nothing.
void TLKTracker::dropPipeline(bool keepQueuedActivities) {
    if (keepQueuedActivities)
        waitForStoreWrites();
    if (pipeline_) {
        pipeline_->close();
        pipeline_->setDelegate(nullptr);
        // The in-memory pipeline's completion block holds the tracker; closing lets it go.
        for (const auto &filter : pipeline_->filters())
            filter->setCompletionBlock({});
    }
    pipeline_.reset();
    if (storeQueue_ && !storeQueue_->isCurrent()) {
        // Filter steps already on the queue finish before the store is closed, so none of them
        // meets a closed store.
        storeQueue_->sync([] {});
        // The store file and its ownership go now, not when the last filter step lets go of it.
        if (auto store = store_)
            storeQueue_->sync([store] { store->close(); });
    }
    store_.reset();
    storeQueue_.reset();
}

// ---- hits ------------------------------------------------------------------------------------

void TLKTracker::updateQueueLimitIfNeeded() {
    // activityQueue() makes the pipeline if there is none yet, so the limit is in place before the
    // first hit goes in.
    auto queue = activityQueue();
    const auto c = config();
    if (!queue || !c)
        return;
    const std::uint64_t limit = c->queueLimit();
    if (queue->capacity() != limit) {
        TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__, VKFormat("Update activity queue limit {%zd}", limit)));
        queue->setCapacity(limit);
    }
}

void TLKTracker::sendActivity(const std::shared_ptr<TLKActivity> &activity) {
    TLKLogger::IndentScope indent;
    const auto c = config();
    if (!c || c->optOut()) {
        TLK_LOG(logTrackerLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Ignore send activity. Opt out.")));
        return;
    }
    if (!activity)
        return;
    TLK_LOG(logTrackerLine(TLKLogger::Tag::Info, this, __LINE__, VKFormat("Send activity %@", activity->description())));
    updateQueueLimitIfNeeded();
    // The copy lets the caller reuse or change its own hit after this call. The timestamp records
    // when the hit was made, which can be long before it is sent.
    auto copy = activity->copy();
    copy->setTimestamp(TLKActivity::currentTimestamp());
    if (auto queue = activityQueue())
        queue->enqueueObject(codingVariant(copy));
}

void TLKTracker::dispatch() {
    const auto c = config();
    if (!c || c->optOut()) {
        TLK_LOG(logTrackerLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Ignore dispatch. Opt out.")));
        return;
    }
    TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Dispatch: activate pipeline")));
    if (auto p = pipeline()) {
        // Lifting the suspension must come first: the read filter, or the send filter of the
        // in-memory pipeline, starts out suspended and may have been suspended again after an
        // error.
        p->setSuspended(false);
        p->execute();
    }
}

// Looks at the existing pipeline only and does not make one, so a tracker that has had no hit
// answers false.
bool TLKTracker::hasPendingActivities() const {
    if (!pipeline_)
        return false;
    std::vector<std::shared_ptr<TLKQueueFilter>> ordered = pipeline_->filters();
    for (const auto &filter : ordered) {
        // Work under way counts as pending even when the queues are empty; a cancelled step does
        // not.
        if (filter->isExecuting() && !filter->isCancelled())
            return true;
    }
    // Moves the producers to the end and otherwise keeps the pipeline order. The result is the
    // same either way; this only decides who is asked first.
    std::stable_partition(ordered.begin(), ordered.end(), [](const std::shared_ptr<TLKQueueFilter> &f) {
        return f->type() != TLKQueueFilter::Type::Producer;
    });
    for (const auto &filter : ordered) {
        if (filter->hasInputObjectsAvailable())
            return true;
    }
    return false;
}

void TLKTracker::removePendingActivities() {
    TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__,
                   QStringLiteral("Remove pending activities (remove activity pipeline)")));
    // The store must be closed before its file is deleted. Passing false keeps queued hits from
    // being written just to be removed.
    dropPipeline(false);
    const auto c = config();
    const QUrl url = c ? c->pendingRequestsURL() : QUrl();
    if (!url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        if (!QFile::remove(path))
            TLK_LOG(logTrackerLine(TLKLogger::Tag::Error, this, __LINE__, VKFormat("Unable to remove the store {%@}", path)));
        // SQLite keeps its write-ahead log and shared memory under these names. They must go with
        // the main file, or a new store at this path could meet the old one's leftovers. They may
        // not exist, so the results are ignored.
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
}

// Only notes the request; the next hit that enters the pipeline carries it. A second call before
// that hit replaces the first.
void TLKTracker::resetSessionImmediately(bool startNew) {
    sessionRequest_ = startNew ? SessionRequest::Start : SessionRequest::End;
}

void TLKTracker::close() {
    TLK_LOG(logTrackerLine(TLKLogger::Tag::Info, this, __LINE__, QStringLiteral("Close")));
    closed_ = true;
    // Keeps config() from making an empty config for a closed tracker that never had one.
    skipCreatingConfig_ = true;
    dropPipeline(true);
    // The client may hold the last other reference, so this one keeps the tracker alive through
    // the rest of the function.
    auto self = shared_from_this();
    if (auto c = client_.lock())
        c->removeTracker(self);
    if (config_)
        setConfig(nullptr);
}

// ---- pipeline events -------------------------------------------------------------------------

void TLKTracker::pipelineQueueDidEnqueueObjects(TLKPipeline &pipeline, ITLKQueue &queue,
                                                const QVariantList &objects) {
    // Hits pass through further queues on their way, and only entry into the first one may use up
    // the session request. If several hits arrive together, the first gets the mark; the request
    // is then cleared, so later hits go unmarked.
    if (&queue == pipeline.firstInputQueue().get() && !objects.isEmpty()) {
        if (auto hit = codingObjectCast<TLKActivity>(objects.first())) {
            if (sessionRequest_ == SessionRequest::Start) {
                hit->setSessionControl(TrackerStartSession);
                sessionRequest_ = SessionRequest::None;
            } else if (sessionRequest_ == SessionRequest::End) {
                hit->setSessionControl(TrackerEndSession);
                sessionRequest_ = SessionRequest::None;
            }
        }
    }
    // Reported for each queue of the pipeline, since a move between filters can also change
    // whether work is pending.
    if (auto c = client_.lock())
        c->didChangeTrackerPendingActivities(shared_from_this());
}

void TLKTracker::pipelineQueueDidDequeueObjects(TLKPipeline &, ITLKQueue &) {
    if (auto c = client_.lock())
        c->didChangeTrackerPendingActivities(shared_from_this());
}

void TLKTracker::pipelineFilterWillExecute(TLKPipeline &, TLKQueueFilter &filter) {
    updateFilterProperties(filter);
}

// Runs before each filter execution, so a changed rate or queue limit takes effect at the next
// step without a new pipeline.
void TLKTracker::updateFilterProperties(TLKQueueFilter &filter) {
    TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__, VKFormat("Update filter properties {%@}", filter.description())));
    const auto c = config();
    if (c && TLKConfig::namesService(c->analyticsType(), u"googleAnalytics"))
        googleAnalyticsUpdateFilter(filter);
    else
        TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__,
                       VKFormat("No specific method found to update pipeline filter for analytics type %@",
                                c ? c->analyticsType() : QString())));
    // A filter without a config gets one built from the tracker's; a filter that has one keeps it.
    if (!filter.config() && c) {
        TLK_LOG(logTrackerLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Copy config.")));
        filter.setConfig(TLKConfig::configByAddingPropertiesFromConfig(*c));
    }
}

void TLKTracker::googleAnalyticsUpdateFilter(TLKQueueFilter &filter) {
    const auto c = config();
    if (!c)
        return;
    if (dynamic_cast<TLKSendMeasurementActivityFilter *>(&filter)) {
        const double rate = c->rateLimit();
        // The value set is the reciprocal of the configured rate: 2 gives 0.5 and, through fabs,
        // -4 gives 0.25. Zero is handled apart to avoid dividing by it.
        filter.setDequeueRate(rate == 0 ? 0.0 : 1.0 / std::fabs(rate));
    } else if (auto *write = dynamic_cast<TLKWriteActivityRequestFilter *>(&filter)) {
        // The stored hits follow the same limit that updateQueueLimitIfNeeded() sets on the first
        // queue.
        write->activityStore()->setCapacity(c->queueLimit());
    }
}

} // namespace pravon
