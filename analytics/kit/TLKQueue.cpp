/*
 * Keeps objects in a list that exists only while it holds something, and tells interested parties
 * of each change. Every addition ends up in insertObjects and every removal in
 * removeObjectsInRange; the other methods only choose the position or range. Both change the list
 * first and then run the callbacks, so a callback that reads the queue sees the new contents.
 * Calls that change nothing return before any callback runs.
 */
#include "analytics/kit/TLKQueue.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKLogger.h"
#include "devicekit/runloop/VKFormat.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace pravon {

namespace {

const QString TLKQueueClassName = QStringLiteral("TLKQueue");

void logQueueLine(TLKLogger::Tag tag, const void *receiver, int line, const QString &message) {
    TLKLogger::log(tag, TLKQueueClassName, receiver, line, message);
}

QString describeQueueObjects(const QVariantList &objects) {
    QStringList parts;
    for (const QVariant &o : objects) {
        if (auto activity = codingObjectCast<TLKActivity>(o))
            parts << activity->description();
        else
            parts << o.toString();
    }
    return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
}

QString describeIndexes(const std::vector<std::uint64_t> &indexes) {
    QStringList parts;
    for (auto i : indexes)
        parts << QString::number(i);
    return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

std::shared_ptr<TLKQueue> TLKQueue::queue() {
    return std::make_shared<TLKQueue>();
}

TLKQueue::TLKQueue() {
    TLK_LOG(logQueueLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Init")));
}

TLKQueue::~TLKQueue() {
    TLK_LOG(logQueueLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Dealloc")));
    // Emptying takes the ordinary removal path, so a queue destroyed with objects in it still
    // reports their removal; an empty one reports nothing.
    dequeueAllObjects();
}

// Two coded objects match only when they are the same instance, and a coded object never matches a
// plain value. Two invalid values do not match either.
bool TLKQueue::isSameObject(const QVariant &a, const QVariant &b) {
    const bool codedA = isCodingObject(a);
    const bool codedB = isCodingObject(b);
    if (codedA || codedB)
        return codedA && codedB && codingObjectCast(a) == codingObjectCast(b);
    return a.isValid() && a == b;
}

// Hits are compared by their own isEqual, so two separate instances can match; a hit never equals
// something that is not a hit. Other coded objects fall back to identity, plain values to value
// comparison.
bool TLKQueue::isEqualObject(const QVariant &a, const QVariant &b) {
    const auto activityA = codingObjectCast<TLKActivity>(a);
    const auto activityB = codingObjectCast<TLKActivity>(b);
    if (activityA || activityB)
        return activityA && activityB && activityA->isEqual(*activityB);
    if (isCodingObject(a) || isCodingObject(b))
        return isSameObject(a, b);
    return a.isValid() && a == b;
}

bool TLKQueue::canIncreaseCountBy(std::uint64_t n) const {
    if (capacity_ == 0)
        return true;
    const std::uint64_t c = count();
    // Written as a subtraction because count plus n could wrap around; the first test keeps
    // capacity minus n from going below zero. With capacity 10 and count 8, n = 2 passes (8 <= 8)
    // and n = 3 fails (8 <= 7). A capacity lowered below the current count refuses additions but
    // removes nothing.
    return n <= capacity_ && c <= capacity_ - n;
}

bool TLKQueue::enqueueObject(const QVariant &object) {
    if (!object.isValid())
        return false;
    return insertObject(object, count());
}

bool TLKQueue::insertObject(const QVariant &object, std::uint64_t index) {
    if (!object.isValid()) {
        TLK_LOG(logQueueLine(TLKLogger::Tag::Error, this, __LINE__,
                     VKFormat("Invalid parameter not satisfying: anObject != nil {index: %zd}", index)));
        return false;
    }
    return insertObjects(QVariantList{object}, {index});
}

bool TLKQueue::insertObjects(const QVariantList &objects, const std::vector<std::uint64_t> &indexes) {
    TLKLogger::IndentScope indent;
    // One object per index: objects beyond the last index are not inserted, nor reported.
    const QVariantList inserted = objects.mid(0, qsizetype(std::min<std::size_t>(std::size_t(objects.size()), indexes.size())));
    // The capacity test covers the whole batch, so either all of these objects go in or none does.
    if (!inserted.isEmpty() && canIncreaseCountBy(std::uint64_t(inserted.size()))) {
        const std::uint64_t before = count();
        TLK_LOG(logQueueLine(TLKLogger::Tag::Info, this, __LINE__,
                     VKFormat("Insert objects %@ at indexes %@. Actual count %zd.", describeQueueObjects(inserted),
                              describeIndexes(indexes), before)));
        if (!objects_)
            objects_.emplace();
        // Ascending order matters because each insertion shifts what follows. Objects keep their
        // order and take the sorted positions: X, Y at {2, 0} into [a, b] puts X at 0 and then Y
        // at 2, giving [X, a, Y, b]. A position past the end is clamped to an append.
        std::vector<std::uint64_t> sorted = indexes;
        std::sort(sorted.begin(), sorted.end());
        for (qsizetype i = 0; i < inserted.size(); ++i)
            objects_->insert(qsizetype(std::min<std::uint64_t>(sorted[std::size_t(i)], objects_->size())),
                             inserted[i]);
        tellCount(before, count());
        if (auto d = delegate())
            d->queueDidEnqueueObjects(*this, inserted);
        postChange();
        return true;
    }
    if (!objects.isEmpty()) {
        TLK_LOG(logQueueLine(TLKLogger::Tag::Debug, this, __LINE__,
                     VKFormat("Can not add object(s). Exceeded capacity. {add: %zd, actual: %zd, capacity: %zd}",
                              objects.size(), count(), capacity_)));
        return false;
    }
    TLK_LOG(logQueueLine(TLKLogger::Tag::Warning, this, __LINE__,
                 VKFormat("Skip inserting objects %@ at indexes %@", describeQueueObjects(objects),
                          describeIndexes(indexes))));
    return false;
}

// The head is read before it is removed. On an empty queue the result is an invalid QVariant and
// the removal does nothing.
QVariant TLKQueue::dequeueObject() {
    QVariant head = peekObject();
    removeObjectAtIndex(0);
    return head;
}

void TLKQueue::dequeueObject(const QVariant &object) {
    if (!objects_)
        return;
    for (qsizetype i = 0; i < objects_->size(); ++i) {
        if (isEqualObject(objects_->at(i), object)) {
            // Return at once after removing: the removal may have released the list this loop
            // reads, and its callbacks may have changed the queue.
            removeObjectAtIndex(std::uint64_t(i));
            return;
        }
    }
}

void TLKQueue::dequeueAllObjects() {
    removeObjectsInRange(0, count());
}

void TLKQueue::removeObjectAtIndex(std::uint64_t index) {
    removeObjectsInRange(index, 1);
}

void TLKQueue::removeObjectsInRange(std::uint64_t location, std::uint64_t length) {
    TLKLogger::IndentScope indent;
    TLK_LOG(logQueueLine(TLKLogger::Tag::Info, this, __LINE__,
                 VKFormat("Remove objects in range {%zd, %zd}", location, length)));
    const std::uint64_t c = count();
    if (location >= c || length == 0)
        return;
    // Clips the range to the objects present: location 3 and length 10 with 5 objects removes 2.
    // The check above guarantees location < c, so the subtraction cannot wrap.
    const std::uint64_t clipped = std::min(length, c - location);
    TLK_LOG(logQueueLine(TLKLogger::Tag::Debug, this, __LINE__,
                 VKFormat("Remove objects in adjusted range {%zd, %zd}. Actual count %zd.", location, clipped, c)));
    // Copied before the removal because the delegate is handed the removed objects.
    const QVariantList removed = objects_->mid(qsizetype(location), qsizetype(clipped));
    objects_->remove(qsizetype(location), qsizetype(clipped));
    if (objects_->isEmpty())
        objects_.reset();
    tellCount(c, count());
    if (auto d = delegate())
        d->queueDidDequeueObjects(*this, removed);
    postChange();
}

QVariant TLKQueue::peekObject() const {
    return objects_ && !objects_->isEmpty() ? objects_->first() : QVariant();
}

// Results follow the order of the indexes, and a repeated index yields its object twice. An empty
// queue has no list to read, so only an empty index list may be passed then.
QVariantList TLKQueue::objectsAtIndexes(const std::vector<std::uint64_t> &indexes) const {
    QVariantList result;
    for (auto i : indexes)
        result << objects_->at(qsizetype(i));
    return result;
}

void TLKQueue::enumerateObjects(const std::function<void(const QVariant &, std::uint64_t, bool *)> &block) const {
    // The block may change the queue while this runs; the loop and its indexes stay with the copy.
    const QVariantList snapshot = objects_.value_or(QVariantList());
    bool stop = false;
    for (qsizetype i = 0; i < snapshot.size() && !stop; ++i)
        block(snapshot[i], std::uint64_t(i), &stop);
}

// The entry is shared by the queue and the returned Observation. Cancelling clears the active flag
// first, so a round of calls already under way skips the entry, and then removes it from the
// queue. The weak reference lets the Observation outlive the queue.
Observation TLKQueue::observeCount(CountObserver observer) {
    auto entry = std::make_shared<CountObserverEntry>(CountObserverEntry{std::move(observer), true});
    countObservers_.push_back(entry);
    std::weak_ptr<TLKQueue> weakSelf = weak_from_this();
    return Observation([weakSelf, entry] {
        entry->active = false;
        if (auto self = weakSelf.lock())
            std::erase(self->countObservers_, entry);
    });
}

void TLKQueue::tellCount(std::uint64_t oldCount, std::uint64_t newCount) {
    // Observers may subscribe or cancel from inside a call, which would upset a loop over the
    // member itself. One added during the round is first called at the next change.
    const auto observers = countObservers_;
    for (const auto &entry : observers) {
        if (entry->active)
            entry->observer(oldCount, newCount);
    }
}

void TLKQueue::postChange() {
    NotificationCenter::defaultCenter().post(DidChangeNotification, NotificationObject(this));
}

QString TLKQueue::description() const {
    return VKFormat("<TLKQueue: %p> {count: %zd, capacity: %zd}", static_cast<const void *>(this), count(),
                    capacity_);
}

} // namespace pravon
