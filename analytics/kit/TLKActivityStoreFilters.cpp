/*
 * Moves hits between in-memory queues and the activity store through three filters, each giving
 * its base class a block that ends by calling finish. The write filter turns an input into a saved
 * record. The read filter takes the earliest record, marks it as handed on, saves the mark and
 * passes out a copy that carries the record's identifier. The remove filter uses that identifier
 * to delete the record once the hit comes to it. The save of that deletion posts the store's
 * did-save notification, which lets the read filter forget the identifier and run again, so hits
 * leave one at a time. The filters' own state is guarded by a mutex because saves, runs and
 * callers may be on different threads.
 */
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
    // Works on a copy so that the identifier property never lands in the record's own hit. A
    // record without a hit, such as one written from a plain URL request, yields a new activity
    // that carries the identifier.
    auto activity = record.activity ? record.activity->copy() : TLKActivity::create();
    activity->setValue(QVariant::fromValue<qint64>(record.objectID.value),
                       TLKActivityStoreFilterErrors::RecordIDProperty);
    return activity;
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
              // The cast holds because this block is given only to the base of this very class.
              auto &self = static_cast<TLKWriteActivityRequestFilter &>(filter);
              std::optional<Error> error;
              // Stays null when the run is cancelled, the input is of another type, or the store
              // has no capacity left. A full store sets no error: the run then finishes with
              // neither output nor error.
              std::shared_ptr<TLKActivityRequest> record;
              if (!self.isCancelled()) {
                  // The time of 0 lets the store choose the time: the hit's own time stamp, or the
                  // current time for a URL request, which comes without a hit.
                  if (auto activity = codingObjectCast<TLKActivity>(input))
                      record = self.store_->addRequest(activity, QString(), 0);
                  else if (input.metaType() == QMetaType::fromType<TLKURLRequest>())
                      record = self.store_->addRequest(nullptr, input.value<TLKURLRequest>().url.toString(), 0);
                  else
                      error = storeFilterError(TLKActivityStoreFilterErrors::UnexpectedInput);
              }
              if (record) {
                  if (Status saved = self.store_->save(); !saved) {
                      error = saved.error();
                  } else {
                      // Remembered for storeQueuedObjects(), which may look at the input queue
                      // after this save but before the completion step, and must then recognise
                      // this input as stored. Set only after a successful save, so a failed input
                      // is never taken for a stored one.
                      std::lock_guard lock(self.mutex_);
                      self.lastStoredInput_ = input;
                  }
              }
              QVariant output;
              // The identifier goes out only for a record that is really in the file; after a
              // failed save the output stays empty and the error tells why.
              if (record && !error)
                  output = QVariant::fromValue(record->objectID);
              finish(filter, output, error);
          },
          {}),
      store_(std::move(store)) {
    TLK_LOG(logStoreFilterLine(*this, TLKLogger::Tag::Debug, __LINE__, QStringLiteral("Init")));
}

std::shared_ptr<TLKWriteActivityRequestFilter>
TLKWriteActivityRequestFilter::create(std::shared_ptr<TLKActivityStore> store, std::shared_ptr<ITLKQueue> inputQueue,
                                      std::shared_ptr<ITLKQueue> outputQueue,
                                      std::shared_ptr<DispatchQueue> executionQueue) {
    // The filters' blocks use the store without a null check, so a filter is never made without
    // one.
    if (!store)
        return nullptr;
    auto filter = attached(std::make_shared<TLKWriteActivityRequestFilter>(std::move(store), std::move(inputQueue),
                                                                           std::move(outputQueue),
                                                                           std::move(executionQueue)));
    return filter;
}

// Empties the input queue into the store at once, with one save for all objects instead of a run
// for each. Returns how many records were stored, and 0 when there is no queue, nothing was
// waiting, or the save failed.
std::size_t TLKWriteActivityRequestFilter::storeQueuedObjects() {
    const auto queue = inputQueue();
    const auto execution = executionQueue();
    // A sync onto the execution queue from that queue itself would wait for its own end, so such a
    // call gives up before touching the input queue.
    if (!queue || !execution || execution->isCurrent())
        return 0;
    execution->sync([] {}); // the running write ends
    QVariantList pending;
    while (!queue->isEmpty())
        pending << queue->dequeueObject();
    if (pending.isEmpty())
        return 0;
    // A write whose completion step has not run yet has stored the head already.
    if (isExecuting()) {
        // Example: with A, B and C queued and A saved by a run that is not yet completed, pending
        // holds all three and A is dropped, leaving B and C; without this A would be stored twice.
        // pending is known not to be empty here, so first() is valid.
        std::lock_guard lock(mutex_);
        if (TLKQueue::isSameObject(lastStoredInput_, pending.first()))
            pending.removeFirst();
    }
    std::size_t stored = 0;
    bool saved = false;
    // Runs on the execution queue because the store may be used by one serial context at a time.
    // The captured locals stay valid since sync returns only after the block.
    execution->sync([&] {
        try {
            for (const QVariant &input : std::as_const(pending)) {
                std::shared_ptr<TLKActivityRequest> record;
                if (auto activity = codingObjectCast<TLKActivity>(input))
                    record = store_->addRequest(activity, QString(), 0);
                else if (input.metaType() == QMetaType::fromType<TLKURLRequest>())
                    record = store_->addRequest(nullptr, input.value<TLKURLRequest>().url.toString(), 0);
                // Counts only inputs that got a record. One refused for want of capacity, or of
                // another type, adds nothing to the count and does not make the save fail.
                if (record)
                    ++stored;
            }
            saved = static_cast<bool>(store_->save());
        } catch (const std::exception &) {
            // addRequest() throws when the store cannot be opened. Dropping the records added so
            // far matters because all objects go back to the queue below: a later save would
            // otherwise store them a second time. saved is still false here.
            store_->rollback();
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
              // The state value that stands for "handed on already". It is kept in the file,
              // unlike handedOn_, which lives only as long as this filter.
              const std::uint16_t marked = markedState();
              std::optional<Error> error;
              std::shared_ptr<TLKActivity> handedOn;
              TLKActivityRequestID waiting;
              // The record is read, and marked, in one transaction of the store.
              std::optional<TLKActivityStore::WriteTransaction> transaction;
              // The optional lets the transaction start late and end early: a cancelled run never
              // waits for the store's write lock, and the lock can be released before finish.
              if (!self.isCancelled())
                  transaction.emplace(*self.store_);
              // Cancellation is tested again because taking the transaction may have waited for
              // another connection's lock, long enough for a cancel to arrive.
              if (!self.isCancelled() && self.waitsForRemoval(&waiting)) {
                  // The hit handed on last is still on the send path, or was sent and its
                  // deletion failed: nothing more goes out until that deletion is saved.
                  TLK_LOG(logStoreFilterLine(
                      self, TLKLogger::Tag::Debug, __LINE__,
                      VKFormat("Ignore already read request. Wait until it is removed from the store. {%@}",
                               waiting.toString())));
                  error = storeFilterError(TLKActivityStoreFilterErrors::NothingHandedOn);
              } else if (!self.isCancelled()) {
                  // No handed-on record is still in the store at this point, so the earliest
                  // record is either new or carries a mark that this filter did not leave waiting.
                  auto record = self.store_->earliestActivityRequest();
                  if (!record) {
                      TLK_LOG(logStoreFilterLine(self, TLKLogger::Tag::Debug, __LINE__,
                                         QStringLiteral("No activity request found.")));
                      error = storeFilterError(TLKActivityStoreFilterErrors::NothingHandedOn);
                  } else if (record->state != marked) {
                      // The mark is saved before the hit is handed on, and this save also commits
                      // the transaction. When it fails, handedOn stays null, nothing goes out, and
                      // the store's error is reported.
                      self.store_->setState(record, marked);
                      if (Status saved = self.store_->save(); !saved)
                          error = saved.error();
                      else
                          handedOn = handedOnActivity(*record);
                  } else {
                      // A marked record that is not in handedOn_ was marked earlier, for instance
                      // before the program was restarted, and was never deleted. It is handed on
                      // again, unless the output queue already had the same hit at its head when
                      // this run began.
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
                  // On the path of an already marked record no save has run in this pass, so
                  // changes left pending by another user of the store can still be open. The hit
                  // is then held back, and the record stays in the store for a later run.
                  if (handedOn && self.store_->hasChanges()) {
                      TLK_LOG(logStoreFilterLine(
                          self, TLKLogger::Tag::Error, __LINE__,
                          QStringLiteral("Ignore request with pending changes. Context changes should be saved.")));
                      handedOn.reset();
                      error = storeFilterError(TLKActivityStoreFilterErrors::NothingHandedOn);
                  }
                  if (handedOn) {
                      // Entered before finish passes the hit on, so that a deletion coming from
                      // the send path finds the identifier to erase, and a further run sees that
                      // it has to wait.
                      std::lock_guard lock(self.mutex_);
                      self.handedOn_.insert(record->objectID.value);
                  }
              }
              transaction.reset(); // the store is let go before the completion is queued
              // Reached on every path through the block. A cancelled run ends with an empty output
              // and no error.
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
    // Has to follow construction: subscribe() calls shared_from_this(), which needs a shared_ptr
    // that already owns the filter.
    filter->subscribe();
    return filter;
}

// Sets up the two triggers of the filter: saves of the store, which may start a new run, and the
// start of a run, which records the head of the output queue. The callbacks hold the filter
// weakly, so they don't keep it alive.
void TLKReadActivityRequestFilter::subscribe() {
    std::weak_ptr<TLKReadActivityRequestFilter> weakSelf =
        std::static_pointer_cast<TLKReadActivityRequestFilter>(shared_from_this());
    saveObserver_ = NotificationCenter::defaultCenter().addObserver(
        TLKActivityStore::DidSaveNotification, NotificationObject(store_.get()), [weakSelf](const Notification &n) {
            if (auto self = weakSelf.lock())
                self->activityStoreDidSaveNotification(n);
        });
    // Must be taken here, on the creating thread: the notification arrives on the saving thread,
    // whose current run loop may be another one.
    std::weak_ptr<RunLoop> creatingLoop = RunLoop::current();
    {
        std::lock_guard lock(mutex_);
        // Carries the restart from the saving thread over to the creating run loop. If that loop
        // is gone nothing happens, and the filter is looked up again inside perform because it may
        // have ended while the call was waiting.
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
        // Peeked before the mutex is taken, so the filter's lock is not held while calling into
        // another queue. The read block compares this value with a record that is already marked.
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

// This filter has no input queue; the store takes its place. The answer uses the known record
// count and does not open the store. Before the first open a non-empty file counts as available:
// if it turns out to hold no records, the run finds none and reports NothingHandedOn.
bool TLKReadActivityRequestFilter::hasInputObjectsAvailable() const {
    if (auto known = store_->knownNumberOfActivityRequests())
        return *known != 0;
    const QFileInfo info(store_->storePath());
    return info.exists() && info.isFile() && info.size() > 0;
}

void TLKReadActivityRequestFilter::close() {
    TLKQueueFilter::close();
    // Without the block a later deletion starts no further run. The save observer remains until
    // destruction and still clears identifiers from handedOn_.
    std::lock_guard lock(mutex_);
    didRemoveBlock_ = nullptr;
}

// Tells whether a hit handed on earlier still has its record, and names that record in *waiting,
// which is left untouched when the result is false. Example: with 7 and 9 in handedOn_ and only 9
// still stored, 7 is erased and the result is true with 9.
bool TLKReadActivityRequestFilter::waitsForRemoval(TLKActivityRequestID *waiting) {
    std::set<std::int64_t> ids;
    {
        std::lock_guard lock(mutex_);
        // The loop works on a copy, so the mutex is not held during the store's lookups and
        // erasing from handedOn_ does not disturb the iteration.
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

// Returns a copy, so the caller can run the block without holding the mutex and close() can clear
// the member meanwhile.
std::function<void()> TLKReadActivityRequestFilter::activityStoreDidRemoveBlock() const {
    std::lock_guard lock(mutex_);
    return didRemoveBlock_;
}

// Runs on the thread that saved. Identifiers are erased first and runs started afterwards, so a
// new run does not find them still waiting. A save that deleted nothing passes through without
// effect.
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
        // Only the deletion of a marked record starts a run, since only such a record can have
        // been holding the filter back. Example: if a marked and an unmarked record are deleted in
        // one save, both identifiers are erased but one run is started.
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
                  // The record is looked up, and deleted, in one transaction of the store.
                  TLKActivityStore::WriteTransaction transaction(*self.store_);
                  bool known = true;
                  // A bare identifier, the kind of value the write filter puts out, names the
                  // record directly; a hit has to be traced back to its record first.
                  if (input.metaType() == QMetaType::fromType<TLKActivityRequestID>()) {
                      self.store_->removeExistingObjectWithID(input.value<TLKActivityRequestID>());
                  } else if (auto activity = codingObjectCast<TLKActivity>(input)) {
                      // By the record's own identifier when the hit names it: two hits of the
                      // same time must not delete each other's record.
                      const QVariant id = activity->valueForProperty(TLKActivityStoreFilterErrors::RecordIDProperty);
                      if (id.isValid()) {
                          // The record is fetched without decoding its hit, as only its identity
                          // matters for the deletion. If it is already gone, nothing is deleted
                          // and no error is set for that.
                          if (auto record = self.store_->activityRequestWithID(
                                  TLKActivityRequestID{id.toLongLong()},
                                  TLKActivityStore::RecordContent::WithoutActivity))
                              self.store_->removeActivityRequest(record);
                      } else {
                          // Only for hits that carry no identifier, that is, hits that did not
                          // come through the read filter's copy.
                          self.store_->removeActivityRequestWithTimestamp(activity->timestamp());
                      }
                  } else {
                      known = false;
                      error = storeFilterError(TLKActivityStoreFilterErrors::UnexpectedInput);
                  }
                  if (known) {
                      // This save commits the transaction. If it fails the record stays in the
                      // store, and a read filter that handed it on keeps waiting for it. For an
                      // unexpected input no save is made, and the transaction ends with nothing
                      // written.
                      if (Status saved = self.store_->save(); !saved)
                          error = saved.error();
                  }
              }
              // The transaction went out of scope with the block above, so the store's write lock
              // is free before the completion runs. This filter produces no output, only an error
              // or none.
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
