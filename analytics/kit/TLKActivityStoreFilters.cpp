#include "analytics/kit/TLKActivityStoreFilters.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKQueue.h"
#include "analytics/kit/TLKURLRequest.h"
#include "devicekit/runloop/VKFormat.h"
#include "platform/dispatch/RunLoop.h"

#include <QFileInfo>

namespace pravon {

namespace {

void logStoreFilterLine(const TLKQueueFilter &filter, TLKLogger::Tag tag, int line, const QString &message) {
    TLKLogger::log(tag, filter.className(), &filter, line, message);
}

Error storeFilterError(int code) {
    return Error(TLKQueueFilter::ErrorDomain, code);
}

// The hit as the read filter hands it on: a copy of the stored hit that names its record.
std::shared_ptr<TLKActivity> handedOnActivity(const TLKActivityRequest &record) {
    auto activity = record.activity ? record.activity->copy() : TLKActivity::create();
    activity->setValue(QVariant::fromValue<qint64>(record.objectID.value),
                       TLKActivityStoreFilterErrors::RecordIDProperty);
    return activity;
}

bool isStorableObject(const QVariant &object) {
    return isCodingObject(object) ? static_cast<bool>(codingObjectCast<TLKActivity>(object))
                                  : object.metaType() == QMetaType::fromType<TLKURLRequest>();
}

// The objects an execution input stands for: one object, or the objects of a batch.
QVariantList writtenObjects(const QVariant &input) {
    if (input.metaType() == QMetaType::fromType<TLKWriteBatch>())
        return input.value<TLKWriteBatch>().objects;
    return input.isValid() ? QVariantList{input} : QVariantList();
}

} // namespace

// ---- write filter ----------------------------------------------------------------------------

TLKWriteActivityRequestFilter::TLKWriteActivityRequestFilter(std::shared_ptr<TLKActivityStore> store,
                                                             std::shared_ptr<ITLKQueue> inputQueue,
                                                             std::shared_ptr<ITLKQueue> outputQueue,
                                                             std::shared_ptr<DispatchQueue> executionQueue)
    : TLKQueueFilter(
          std::move(inputQueue), std::move(outputQueue), true, std::move(executionQueue),
          [](TLKQueueFilter &filter, const QVariant &input, FinishHandler finish) {
              auto &self = static_cast<TLKWriteActivityRequestFilter &>(filter);
              const bool batch = input.metaType() == QMetaType::fromType<TLKWriteBatch>();
              if (self.isCancelled()) {
                  finish(filter, QVariant(), std::nullopt);
                  return;
              }
              if (!batch && !isStorableObject(input)) {
                  finish(filter, QVariant(), storeFilterError(TLKActivityStoreFilterErrors::UnexpectedInput));
                  return;
              }
              const Result<QVariantList> stored = self.storeObjects(writtenObjects(input));
              if (!stored) {
                  finish(filter, QVariant(), stored.error());
                  return;
              }
              {
                  std::lock_guard lock(self.mutex_);
                  self.lastStoredInput_ = input;
              }
              QVariant output;
              if (batch)
                  output = QVariant::fromValue(TLKWriteBatch{stored.value()});
              else if (!stored.value().isEmpty())
                  output = stored.value().first();
              finish(filter, output, std::nullopt);
          },
          {}),
      store_(std::move(store)) {
    TLK_LOG(logStoreFilterLine(*this, TLKLogger::Tag::Debug, __LINE__, QStringLiteral("Init")));
}

std::shared_ptr<TLKWriteActivityRequestFilter>
TLKWriteActivityRequestFilter::create(std::shared_ptr<TLKActivityStore> store, std::shared_ptr<ITLKQueue> inputQueue,
                                      std::shared_ptr<ITLKQueue> outputQueue,
                                      std::shared_ptr<DispatchQueue> executionQueue) {
    if (!store)
        return nullptr;
    auto filter = attached(std::make_shared<TLKWriteActivityRequestFilter>(std::move(store), std::move(inputQueue),
                                                                           std::move(outputQueue),
                                                                           std::move(executionQueue)));
    return filter;
}

Result<QVariantList> TLKWriteActivityRequestFilter::storeObjects(const QVariantList &objects) {
    QVariantList identifiers;
    std::vector<std::shared_ptr<TLKActivityRequest>> records;
    try {
        for (const QVariant &object : objects) {
            std::shared_ptr<TLKActivityRequest> record;
            if (auto activity = codingObjectCast<TLKActivity>(object))
                record = store_->addRequest(activity, QString(), 0);
            else if (object.metaType() == QMetaType::fromType<TLKURLRequest>())
                record = store_->addRequest(nullptr, object.value<TLKURLRequest>().url.toString(), 0);
            if (record)
                records.push_back(std::move(record));
        }
    } catch (...) {
        // None of the objects is stored, not even those added before the failure.
        store_->rollback();
        throw;
    }
    if (records.empty())
        return identifiers;
    if (Status saved = store_->save(); !saved)
        return saved.error();
    for (const auto &record : records)
        identifiers << QVariant::fromValue(record->objectID);
    return identifiers;
}

QVariant TLKWriteActivityRequestFilter::executionInput() const {
    const QVariant head = TLKQueueFilter::executionInput();
    const auto *queue = dynamic_cast<const TLKQueue *>(inputQueue().get());
    if (!queue || queue->count() < 2 || !isStorableObject(head))
        return head;
    TLKWriteBatch batch;
    queue->enumerateObjects([&batch](const QVariant &object, std::uint64_t, bool *stop) {
        if (batch.objects.size() == MaxWriteBatch || !isStorableObject(object)) {
            *stop = true;
            return;
        }
        batch.objects << object;
    });
    return batch.objects.size() == 1 ? head : QVariant::fromValue(batch);
}

void TLKWriteActivityRequestFilter::dequeueExecutedInput(const QVariant &input) {
    if (input.metaType() != QMetaType::fromType<TLKWriteBatch>()) {
        TLKQueueFilter::dequeueExecutedInput(input);
        return;
    }
    auto *queue = dynamic_cast<TLKQueue *>(inputQueue().get());
    if (!queue)
        return;
    // The batch's objects that still lead the queue, in their order (a quit may have taken them
    // out and stored them already).
    const QVariantList objects = input.value<TLKWriteBatch>().objects;
    std::uint64_t leading = 0;
    queue->enumerateObjects([&](const QVariant &object, std::uint64_t index, bool *stop) {
        if (index < std::uint64_t(objects.size()) && TLKQueue::isSameObject(object, objects[qsizetype(index)]))
            ++leading;
        else
            *stop = true;
    });
    if (leading < std::uint64_t(objects.size()))
        TLK_LOG(logStoreFilterLine(*this, TLKLogger::Tag::Warning, __LINE__,
                           VKFormat("Stored objects are already dequeued {stored: %zd, queued: %zd}",
                                    std::size_t(objects.size()), std::size_t(leading))));
    queue->removeObjectsInRange(0, leading);
}

void TLKWriteActivityRequestFilter::enqueueOutput(const QVariant &output) {
    if (output.metaType() != QMetaType::fromType<TLKWriteBatch>()) {
        TLKQueueFilter::enqueueOutput(output);
        return;
    }
    if (const auto queue = outputQueue())
        for (const QVariant &identifier : output.value<TLKWriteBatch>().objects)
            queue->enqueueObject(identifier);
}

std::size_t TLKWriteActivityRequestFilter::storeQueuedObjects() {
    const auto queue = inputQueue();
    const auto execution = executionQueue();
    if (!queue || !execution || execution->isCurrent())
        return 0;
    execution->sync([] {}); // the running write ends
    QVariantList pending;
    while (!queue->isEmpty())
        pending << queue->dequeueObject();
    if (pending.isEmpty())
        return 0;
    // A write whose completion step has not run yet has stored the objects that lead the queue.
    if (isExecuting()) {
        std::lock_guard lock(mutex_);
        const QVariantList stored = writtenObjects(lastStoredInput_);
        qsizetype leading = 0;
        while (leading < stored.size() && leading < pending.size() &&
               TLKQueue::isSameObject(stored[leading], pending[leading]))
            ++leading;
        if (leading == stored.size())
            pending.remove(0, leading);
    }
    if (pending.isEmpty())
        return 0;
    std::size_t stored = 0;
    bool saved = false;
    execution->sync([&] {
        QVariantList storable;
        for (const QVariant &input : std::as_const(pending))
            if (isStorableObject(input))
                storable << input;
        try {
            const Result<QVariantList> result = storeObjects(storable);
            saved = result.ok();
            if (saved)
                stored = std::size_t(result.value().size());
        } catch (const std::exception &) {
        }
    });
    if (!saved) {
        // Nothing reached the store: the objects stay queued, in their order.
        for (const QVariant &input : std::as_const(pending))
            queue->enqueueObject(input);
        TLK_LOG(logStoreFilterLine(*this, TLKLogger::Tag::Error, __LINE__,
                           VKFormat("Unable to store the queued objects {count: %zd}", std::size_t(pending.size()))));
        return 0;
    }
    TLK_LOG(logStoreFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                       VKFormat("Stored the queued objects {count: %zd}", stored)));
    return stored;
}

// ---- read filter -----------------------------------------------------------------------------

TLKReadActivityRequestFilter::TLKReadActivityRequestFilter(std::shared_ptr<TLKActivityStore> store,
                                                           std::shared_ptr<ITLKQueue> outputQueue,
                                                           std::shared_ptr<DispatchQueue> executionQueue)
    : TLKQueueFilter(
          nullptr, std::move(outputQueue), false, std::move(executionQueue),
          [](TLKQueueFilter &filter, const QVariant &, FinishHandler finish) {
              auto &self = static_cast<TLKReadActivityRequestFilter &>(filter);
              TLKLogger::IndentScope indent;
              const std::uint16_t marked = markedState();
              std::optional<Error> error;
              std::shared_ptr<TLKActivity> handedOn;
              TLKActivityRequestID waiting;
              if (!self.isCancelled() && self.waitsForRemoval(&waiting)) {
                  // The hit handed on last is still on the send path, or was sent and its
                  // deletion failed: nothing more goes out until that deletion is saved.
                  TLK_LOG(logStoreFilterLine(
                      self, TLKLogger::Tag::Debug, __LINE__,
                      VKFormat("Ignore already read request. Wait until it is removed from the store. {%@}",
                               waiting.toString())));
                  error = storeFilterError(TLKActivityStoreFilterErrors::NothingHandedOn);
              } else if (!self.isCancelled()) {
                  auto record = self.store_->earliestActivityRequest();
                  if (!record) {
                      TLK_LOG(logStoreFilterLine(self, TLKLogger::Tag::Debug, __LINE__,
                                         QStringLiteral("No activity request found.")));
                      error = storeFilterError(TLKActivityStoreFilterErrors::NothingHandedOn);
                  } else if (record->state != marked) {
                      self.store_->setState(record, marked);
                      if (Status saved = self.store_->save(); !saved)
                          error = saved.error();
                      else
                          handedOn = handedOnActivity(*record);
                  } else {
                      auto candidate = handedOnActivity(*record);
                      const auto head = codingObjectCast<TLKActivity>(self.outputHeadAtStart());
                      if (head && head->isEqual(*candidate)) {
                          TLK_LOG(logStoreFilterLine(
                              self, TLKLogger::Tag::Debug, __LINE__,
                              VKFormat("Ignore already read request. Wait until it is removed from the store. {%@}",
                                       record->description())));
                          error = storeFilterError(TLKActivityStoreFilterErrors::NothingHandedOn);
                      } else {
                          handedOn = candidate;
                      }
                  }
                  if (handedOn && self.store_->hasChanges()) {
                      TLK_LOG(logStoreFilterLine(
                          self, TLKLogger::Tag::Error, __LINE__,
                          QStringLiteral("Ignore request with pending changes. Context changes should be saved.")));
                      handedOn.reset();
                      error = storeFilterError(TLKActivityStoreFilterErrors::NothingHandedOn);
                  }
                  if (handedOn) {
                      std::lock_guard lock(self.mutex_);
                      self.handedOn_.insert(record->objectID.value);
                  }
              }
              finish(filter, handedOn ? codingVariant(handedOn) : QVariant(), error);
          },
          {}),
      store_(std::move(store)) {
    TLK_LOG(logStoreFilterLine(*this, TLKLogger::Tag::Debug, __LINE__, QStringLiteral("Init")));
}

std::shared_ptr<TLKReadActivityRequestFilter>
TLKReadActivityRequestFilter::create(std::shared_ptr<TLKActivityStore> store, std::shared_ptr<ITLKQueue> outputQueue,
                                     std::shared_ptr<DispatchQueue> executionQueue) {
    if (!store)
        return nullptr;
    auto filter = attached(std::make_shared<TLKReadActivityRequestFilter>(std::move(store), std::move(outputQueue),
                                                                          std::move(executionQueue)));
    filter->subscribe();
    return filter;
}

void TLKReadActivityRequestFilter::subscribe() {
    std::weak_ptr<TLKReadActivityRequestFilter> weakSelf =
        std::static_pointer_cast<TLKReadActivityRequestFilter>(shared_from_this());
    saveObserver_ = NotificationCenter::defaultCenter().addObserver(
        TLKActivityStore::DidSaveNotification, NotificationObject(store_.get()), [weakSelf](const Notification &n) {
            if (auto self = weakSelf.lock())
                self->activityStoreDidSaveNotification(n);
        });
    std::weak_ptr<RunLoop> creatingLoop = RunLoop::current();
    {
        std::lock_guard lock(mutex_);
        didRemoveBlock_ = [weakSelf, creatingLoop] {
            auto loop = creatingLoop.lock();
            if (!loop)
                return;
            loop->perform([weakSelf] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                TLK_LOG(logStoreFilterLine(*self, TLKLogger::Tag::Debug, __LINE__,
                                   VKFormat("Detected changes in the store %@", self->store_->description())));
                self->execute();
            });
        };
    }
    executingObservation_ = observeExecuting([weakSelf](bool, bool executing) {
        auto self = weakSelf.lock();
        if (!self || !executing)
            return;
        const QVariant head = self->outputQueue() ? self->outputQueue()->peekObject() : QVariant();
        std::lock_guard lock(self->mutex_);
        self->outputHeadAtStart_ = head;
    });
}

TLKReadActivityRequestFilter::~TLKReadActivityRequestFilter() {
    NotificationCenter::defaultCenter().removeObserver(saveObserver_);
}

QVariant TLKReadActivityRequestFilter::outputHeadAtStart() const {
    std::lock_guard lock(mutex_);
    return outputHeadAtStart_;
}

bool TLKReadActivityRequestFilter::hasInputObjectsAvailable() const {
    if (auto known = store_->knownNumberOfActivityRequests())
        return *known != 0;
    const QFileInfo info(store_->storePath());
    return info.exists() && info.isFile() && info.size() > 0;
}

void TLKReadActivityRequestFilter::close() {
    TLKQueueFilter::close();
    std::lock_guard lock(mutex_);
    didRemoveBlock_ = nullptr;
}

bool TLKReadActivityRequestFilter::waitsForRemoval(TLKActivityRequestID *waiting) {
    std::set<std::int64_t> ids;
    {
        std::lock_guard lock(mutex_);
        ids = handedOn_;
    }
    for (const std::int64_t id : ids) {
        // A record deleted behind the filter's back (a reset, another path) waits for nothing.
        if (store_->activityRequestWithID(TLKActivityRequestID{id}, TLKActivityStore::RecordContent::WithoutActivity)) {
            *waiting = TLKActivityRequestID{id};
            return true;
        }
        std::lock_guard lock(mutex_);
        handedOn_.erase(id);
    }
    return false;
}

std::function<void()> TLKReadActivityRequestFilter::activityStoreDidRemoveBlock() const {
    std::lock_guard lock(mutex_);
    return didRemoveBlock_;
}

void TLKReadActivityRequestFilter::activityStoreDidSaveNotification(const Notification &notification) {
    const QVariantMap underlying = notification.userInfo.value(TLKActivityStore::UnderlyingNotificationKey).toMap();
    const QVariantList deleted = underlying.value(TLKActivityStore::DeletedObjectsKey).toList();
    {
        std::lock_guard lock(mutex_);
        for (const QVariant &entry : deleted)
            handedOn_.erase(entry.toMap().value(QStringLiteral("objectID")).toLongLong());
    }
    const auto block = activityStoreDidRemoveBlock();
    if (!block)
        return;
    for (const QVariant &entry : deleted) {
        const QVariantMap object = entry.toMap();
        if (object.value(QStringLiteral("state")).toInt() != markedState())
            continue;
        TLK_LOG(logStoreFilterLine(*this, TLKLogger::Tag::Debug, __LINE__,
                           VKFormat("Read object has been deleted {%@, %@}",
                                    object.value(QStringLiteral("objectID")).toString(), store_->description())));
        block();
    }
}

// ---- remove filter ---------------------------------------------------------------------------

TLKRemoveActivityRequestFilter::TLKRemoveActivityRequestFilter(std::shared_ptr<TLKActivityStore> store,
                                                               std::shared_ptr<ITLKQueue> inputQueue,
                                                               std::shared_ptr<ITLKQueue> outputQueue,
                                                               std::shared_ptr<DispatchQueue> executionQueue)
    : TLKQueueFilter(
          std::move(inputQueue), std::move(outputQueue), true, std::move(executionQueue),
          [](TLKQueueFilter &filter, const QVariant &input, FinishHandler finish) {
              auto &self = static_cast<TLKRemoveActivityRequestFilter &>(filter);
              std::optional<Error> error;
              if (!self.isCancelled()) {
                  bool known = true;
                  if (input.metaType() == QMetaType::fromType<TLKActivityRequestID>()) {
                      self.store_->removeExistingObjectWithID(input.value<TLKActivityRequestID>());
                  } else if (auto activity = codingObjectCast<TLKActivity>(input)) {
                      // By the record's own identifier when the hit names it: two hits of the
                      // same time must not delete each other's record.
                      const QVariant id = activity->valueForProperty(TLKActivityStoreFilterErrors::RecordIDProperty);
                      if (id.isValid()) {
                          if (auto record = self.store_->activityRequestWithID(
                                  TLKActivityRequestID{id.toLongLong()},
                                  TLKActivityStore::RecordContent::WithoutActivity))
                              self.store_->removeActivityRequest(record);
                      } else {
                          self.store_->removeActivityRequestWithTimestamp(activity->timestamp());
                      }
                  } else {
                      known = false;
                      error = storeFilterError(TLKActivityStoreFilterErrors::UnexpectedInput);
                  }
                  if (known) {
                      if (Status saved = self.store_->save(); !saved)
                          error = saved.error();
                  }
              }
              finish(filter, QVariant(), error);
          },
          {}),
      store_(std::move(store)) {
    TLK_LOG(logStoreFilterLine(*this, TLKLogger::Tag::Debug, __LINE__, QStringLiteral("Init")));
}

std::shared_ptr<TLKRemoveActivityRequestFilter>
TLKRemoveActivityRequestFilter::create(std::shared_ptr<TLKActivityStore> store, std::shared_ptr<ITLKQueue> inputQueue,
                                       std::shared_ptr<ITLKQueue> outputQueue,
                                       std::shared_ptr<DispatchQueue> executionQueue) {
    if (!store)
        return nullptr;
    auto filter = attached(std::make_shared<TLKRemoveActivityRequestFilter>(std::move(store), std::move(inputQueue),
                                                                            std::move(outputQueue),
                                                                            std::move(executionQueue)));
    return filter;
}

} // namespace pravon
