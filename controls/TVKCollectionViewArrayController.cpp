/*
 * Keeps a set of wrapped objects and shows a filtered, sorted part of it as a flat Qt list model
 * with its own selection model. Additions and removals are first queued in two pending lists, then
 * merged into the full list, either all at once or one request per timer tick. Each merge ends in
 * one update step, which filters, lets the delegate adjust the result, sorts it and turns the
 * difference into row removals, moves and insertions. Views and the selection can therefore follow
 * their rows without a model reset. Pending work refers to objects through wrappers compared by
 * equality, so separate wrappers can match.
 */
#include "controls/TVKCollectionViewArrayController.h"

#include "controls/TVKCollectionViewArrayControllerDelegate.h"
#include "controls/TVKDeviceTileObject.h"
#include "controls/TVKQtRepeatingTimer.h"

#include <QCoreApplication>
#include <algorithm>

namespace pravon {

namespace {

// Matches by isEqualTo rather than by pointer, because adding and removing build a fresh wrapper
// on each call and must still find the one already stored.
bool collectionListHolds(const QList<TVKCollectionWrapperPtr> &list, const TVKCollectionWrapperPtr &wrapper) {
    return std::any_of(list.begin(), list.end(), [&](const auto &w) { return w->isEqualTo(*wrapper); });
}

// Removes every equal entry, not just the first, so a request queued twice is gone after one call;
// a list without a match stays as it is.
void collectionListDrop(QList<TVKCollectionWrapperPtr> &list, const TVKCollectionWrapperPtr &wrapper) {
    list.removeIf([&](const auto &w) { return w->isEqualTo(*wrapper); });
}

qsizetype collectionListIndex(const QList<TVKCollectionWrapperPtr> &list, const TVKCollectionWrapperPtr &wrapper) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i]->isEqualTo(*wrapper))
            return i;
    return -1;
}

// Returns a negative, zero or positive order for one sort key, with the sign flipped for a
// descending descriptor. Zero lets the caller go on to the next descriptor.
int compareByDescriptor(const TVKSortDescriptor &descriptor, const TVKCollectionObjectWrapperRepresentation &a,
                        const TVKCollectionObjectWrapperRepresentation &b) {
    int result = 0;
    // The key "hash" is answered by the wrapper's hash() and not looked up as a value. The two
    // hashes are compared rather than subtracted, so a large difference can't overflow the int
    // result.
    if (descriptor.key == QLatin1String("hash")) {
        result = a.hash() < b.hash() ? -1 : (a.hash() > b.hash() ? 1 : 0);
    } else {
        const QVariant va = a.valueForKey(descriptor.key);
        const QVariant vb = b.valueForKey(descriptor.key);
        // One string is enough to compare both values as text. With caseInsensitive "alpha" sorts
        // before "Beta"; without it "Beta" comes first, since capitals have lower codes.
        if (va.typeId() == QMetaType::QString || vb.typeId() == QMetaType::QString) {
            result = QString::compare(va.toString(), vb.toString(),
                                      descriptor.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        } else {
            // Values that QVariant can't order against each other give 0, the same as equal ones.
            const QPartialOrdering order = QVariant::compare(va, vb);
            result = order == QPartialOrdering::Less ? -1 : (order == QPartialOrdering::Greater ? 1 : 0);
        }
    }
    return descriptor.ascending ? result : -result;
}

} // namespace

TVKCollectionViewArrayController::TVKCollectionViewArrayController(TVKRepeatingTimerFactory timerFactory,
                                                                   QObject *parent)
    : QAbstractListModel(parent),
      timerFactory_(timerFactory ? std::move(timerFactory) : TVKQtRepeatingTimer::factory()), selection_(this) {
    // Passes on changes of the selection itself. A selected row that merely moves changes no
    // selection, so updateDisplayedObjects emits the signal separately.
    connect(&selection_, &QItemSelectionModel::selectionChanged, this,
            &TVKCollectionViewArrayController::selectionIndexChanged);
}

// The timer's callback captures this, so the timer is invalidated before the members it uses are
// destroyed.
TVKCollectionViewArrayController::~TVKCollectionViewArrayController() {
    if (updateTimer_)
        updateTimer_->invalidate();
}

void TVKCollectionViewArrayController::addObject(std::shared_ptr<QObject> object, bool delayed) {
    addObjects({std::move(object)}, delayed);
}

// Queues the objects not yet in the full list, then applies the queue. With delayed set the timer
// may spread the work; otherwise everything pending is applied now, including removals queued
// earlier.
void TVKCollectionViewArrayController::addObjects(const QList<std::shared_ptr<QObject>> &objects, bool delayed) {
    bool appended = false;
    for (const auto &object : objects) {
        if (!object)
            continue;
        auto wrapper = std::make_shared<TVKCollectionObjectWrapperRepresentation>(object);
        // Adding an object again cancels its pending removal. If it is still in objects_, nothing
        // is queued and its row simply stays.
        collectionListDrop(objectsToRemove_, wrapper);
        if (!collectionListHolds(objects_, wrapper)) {
            objectsToAdd_.append(wrapper);
            appended = true;
            // The same object can be added again while its first request is still pending. The
            // unique connection keeps one change from then being reported twice.
            if (auto *device = qobject_cast<TVKDeviceTileObject *>(object.get()))
                connect(device, &TVKDeviceTileObject::changed, this, &TVKCollectionViewArrayController::deviceValuesChanged,
                        Qt::UniqueConnection);
        }
    }
    if (!appended)
        return;
    if (delayed)
        handleObjectsChanged();
    else
        applyAllRequests();
}

void TVKCollectionViewArrayController::removeObject(const std::shared_ptr<QObject> &object) {
    if (!object)
        return;
    auto wrapper = std::make_shared<TVKCollectionObjectWrapperRepresentation>(object);
    // An object that was only waiting to be added is finished here: its request disappears and no
    // update is run. Only an object already in objects_ needs a queued removal.
    collectionListDrop(objectsToAdd_, wrapper);
    if (collectionListHolds(objects_, wrapper)) {
        objectsToRemove_.append(wrapper);
        handleObjectsChanged();
    }
}

// Applies at once, without the timer, and takes any other pending requests along. Objects still
// waiting to be added are tested too, so a match among them never reaches the list.
void TVKCollectionViewArrayController::removeObjectsPassingTest(const std::function<bool(const QObject &)> &test) {
    objectsToAdd_.removeIf([&](const auto &w) { return w->wrappedObject() && test(*w->wrappedObject()); });
    for (const auto &w : objects_)
        if (w->wrappedObject() && test(*w->wrappedObject()))
            objectsToRemove_.append(w);
    applyAllRequests();
}

// The descriptors are used in list order, later ones breaking ties of earlier ones. Setting them
// also applies all pending requests.
void TVKCollectionViewArrayController::setSortDescriptors(const QList<TVKSortDescriptor> &descriptors) {
    sortDescriptors_ = descriptors;
    applyAllRequests();
}

// An empty predicate lets every object through. As with sorting, pending requests are applied in
// the same step.
void TVKCollectionViewArrayController::setFilterPredicate(TVKCollectionFilterPredicate predicate) {
    filterPredicate_ = std::move(predicate);
    applyAllRequests();
}

// Rebuilds the rows from objects_ only; queued additions and removals keep waiting. No previous
// selection is handed over, so nothing is selected again explicitly and the selection model's own
// tracking decides.
void TVKCollectionViewArrayController::reload() {
    updateDisplayedObjects(nullptr);
}

void TVKCollectionViewArrayController::cancelAndRemoveAllObjects() {
    dropTimer();
    // An empty list must be skipped, because beginRemoveRows would get the invalid range 0 to -1.
    if (!displayed_.isEmpty()) {
        beginRemoveRows({}, 0, int(displayed_.size()) - 1);
        displayed_.clear();
        endRemoveRows();
    }
    objectsToAdd_.clear();
    objectsToRemove_.clear();
    objects_.clear();
    setSelectionIndexes({});
    emit displayedObjectsChanged();
}

void TVKCollectionViewArrayController::shutdown() {
    dropTimer();
}

// Computed afresh from objects_, without the delegate's adjustment and without pending requests,
// so it can differ from the rows on show.
QList<TVKCollectionWrapperPtr> TVKCollectionViewArrayController::arrangedObjects() const {
    QList<TVKCollectionWrapperPtr> list = filtered();
    sort(list);
    return list;
}

// The full list as it will be once the queue is applied, in the order applyAllRequests uses:
// additions first, then removals. Neither queue is changed.
QList<TVKCollectionWrapperPtr> TVKCollectionViewArrayController::allObjects() const {
    if (objectsToAdd_.isEmpty() && objectsToRemove_.isEmpty())
        return objects_;
    QList<TVKCollectionWrapperPtr> all = objects_;
    for (const auto &w : objectsToAdd_)
        if (!collectionListHolds(all, w))
            all.append(w);
    for (const auto &w : objectsToRemove_)
        collectionListDrop(all, w);
    return all;
}

TVKCollectionWrapperPtr TVKCollectionViewArrayController::selectedObjectRepresentation() const {
    const quint64 index = selectionIndex();
    // Also meant to catch the case without a selection, so it relies on TVKNotFoundIndex never
    // being a valid row.
    if (index >= quint64(displayed_.size()))
        return nullptr;
    return displayed_[qsizetype(index)];
}

std::shared_ptr<QObject> TVKCollectionViewArrayController::selectedObject() const {
    const auto wrapper = selectedObjectRepresentation();
    return wrapper ? wrapper->wrappedObject() : nullptr;
}

quint64 TVKCollectionViewArrayController::selectionIndex() const {
    const QList<quint64> rows = selectionIndexes();
    return rows.isEmpty() ? TVKNotFoundIndex : rows.first();
}

QList<quint64> TVKCollectionViewArrayController::selectionIndexes() const {
    QList<quint64> rows;
    for (const QModelIndex &at : selection_.selectedIndexes())
        rows.append(quint64(at.row()));
    // The selection model promises no row order, so rows are sorted and repeats dropped: 5, 2, 5
    // becomes 2, 5. selectionIndex depends on this to return the lowest selected row.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Replaces the whole selection. Rows past the end are skipped, and an empty list clears the
// selection.
void TVKCollectionViewArrayController::setSelectionIndexes(QList<quint64> indexes) {
    QItemSelection selection;
    for (quint64 row : indexes)
        if (row < quint64(displayed_.size()))
            selection.select(index(int(row), 0), index(int(row), 0));
    if (selection != selection_.selection())
        selection_.select(selection, QItemSelectionModel::ClearAndSelect); // announced through selectionChanged
}

// Accepts the value of either object role: a wrapper is unwrapped, another QObject is returned as
// it is, and a variant without one gives null. The caller gets a plain pointer and no ownership.
QObject *TVKCollectionViewArrayController::objectValueForItem(const QVariant &item) {
    if (auto *wrapper = qobject_cast<TVKCollectionObjectWrapperRepresentation *>(item.value<QObject *>()))
        return wrapper->wrappedObject().get();
    return item.value<QObject *>();
}

int TVKCollectionViewArrayController::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(displayed_.size());
}

QVariant TVKCollectionViewArrayController::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= displayed_.size())
        return {};
    const auto &wrapper = displayed_[index.row()];
    switch (role) {
    case WrapperRole:
        // Stored as a QObject pointer because objectValueForItem reads that type back. It doesn't
        // keep the wrapper alive, so it must not be held beyond the row's life.
        return QVariant::fromValue(static_cast<QObject *>(wrapper.get()));
    case ObjectRole:
        return QVariant::fromValue(wrapper->wrappedObject().get());
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (auto *device = qobject_cast<TVKDeviceTileObject *>(wrapper->wrappedObject().get())) {
            const QString text = device->printerDescription();
            // Spoken as one line; shown as the tile's two.
            return role == Qt::AccessibleTextRole ? QString(text).replace(QLatin1Char('\n'), QStringLiteral(", ")) : text;
        }
        return wrapper->wrappedObject() ? wrapper->wrappedObject()->objectName() : QString();
    case Qt::DecorationRole:
        if (auto *device = qobject_cast<TVKDeviceTileObject *>(wrapper->wrappedObject().get());
            device && !device->printerImage().isNull())
            return device->printerImage();
        return {};
    default:
        return {};
    }
}

// Must run as a slot, since sender() identifies the device. A device that isn't displayed matches
// no row and emits nothing; filter and sort order are not evaluated again here.
void TVKCollectionViewArrayController::deviceValuesChanged() {
    const QObject *device = sender();
    for (qsizetype i = 0; i < displayed_.size(); ++i)
        if (displayed_[i]->isEqualTo(device)) {
            const QModelIndex at = index(int(i), 0);
            emit dataChanged(at, at, {Qt::DisplayRole, Qt::AccessibleTextRole, Qt::DecorationRole});
        }
}

void TVKCollectionViewArrayController::handleObjectsChanged() {
    const quint64 shown = quint64(displayed_.size());
    // An empty row, or one with at least twice maximumWidth_ items, is updated at once. With
    // maximumWidth_ at 4, for example, 1 to 7 shown items use the timer and 8 or more don't.
    if (shown == 0 || shown >= 2 * maximumWidth_) {
        applyAllRequests();
        return;
    }
    // A timer that is already running will reach the new request on a later tick.
    if (updateTimer_)
        return;
    updateTimer_ = timerFactory_();
    updateTimer_->start(UpdateInterval, [this] { processNextScheduledRequest(); });
}

// Carries out at most one effective request per tick, additions before removals. Requests that
// would change nothing are discarded on the way, so they don't use up a tick.
void TVKCollectionViewArrayController::processNextScheduledRequest() {
    // Read before the lists change, because the update needs the object that was selected, not its
    // old row number.
    const TVKCollectionWrapperPtr selected = selectedObjectRepresentation();
    while (!objectsToAdd_.isEmpty()) {
        const TVKCollectionWrapperPtr wrapper = objectsToAdd_.first();
        collectionListDrop(objectsToAdd_, wrapper);
        if (!collectionListHolds(objects_, wrapper)) {
            objects_.append(wrapper);
            updateDisplayedObjects(selected);
            return;
        }
    }
    while (!objectsToRemove_.isEmpty()) {
        const TVKCollectionWrapperPtr wrapper = objectsToRemove_.first();
        collectionListDrop(objectsToRemove_, wrapper);
        if (collectionListHolds(objects_, wrapper)) {
            collectionListDrop(objects_, wrapper);
            updateDisplayedObjects(selected);
            return;
        }
    }
}

void TVKCollectionViewArrayController::applyAllRequests() {
    dropTimer();
    const TVKCollectionWrapperPtr selected = selectedObjectRepresentation();
    // The check keeps objects_ free of equal entries even when one object was queued twice;
    // applyDisplayedList builds on that.
    for (const auto &w : objectsToAdd_)
        if (!collectionListHolds(objects_, w))
            objects_.append(w);
    for (const auto &w : objectsToRemove_)
        collectionListDrop(objects_, w);
    objectsToAdd_.clear();
    objectsToRemove_.clear();
    updateDisplayedObjects(selected);
}

void TVKCollectionViewArrayController::updateDisplayedObjects(const TVKCollectionWrapperPtr &previouslySelected) {
    QList<TVKCollectionWrapperPtr> list = filtered();
    // The delegate sees the filtered list before sorting, so whatever it returns is still put in
    // the configured order.
    if (delegate_)
        list = delegate_->collectionViewArrayControllerDisplayableObjects(this, list);
    sort(list);
    const quint64 count = quint64(list.size());

    bool preserve = false;
    std::function<void(quint64)> afterChange;
    // Called with the final list while displayed_ still holds the old rows. The function it
    // returns, if any, runs at the very end.
    if (delegate_)
        afterChange = delegate_->collectionViewArrayControllerWillChangeDisplayedObjects(this, list, &preserve);

    bool animationAllowed = true;
    // When the delegate asks to preserve, animation is allowed only if the selected object keeps
    // its row. Selected at 2 and still at 2 allows it; moving to 3, leaving the list or having no
    // previous selection doesn't.
    if (preserve) {
        animationAllowed = false;
        if (previouslySelected) {
            const qsizetype newIndex = collectionListIndex(list, previouslySelected);
            animationAllowed = newIndex >= 0 && selectionIndex() != TVKNotFoundIndex &&
                               selectionIndex() == quint64(newIndex);
        }
    }
    // The wrappers get their count, index and animation flag before any row signal goes out, so a
    // view reacting to an insertion or move already reads the new values.
    for (qsizetype i = 0; i < list.size(); ++i) {
        list[i]->setCollectionItemsCount(count);
        list[i]->setIndex(quint64(i));
        list[i]->setAnimationAllowed(animationAllowed);
    }

    // The selection model keeps the selected objects selected where they are still shown; their
    // indexes may have changed.
    applyDisplayedList(list);
    emit selectionIndexChanged();
    emit displayedObjectsChanged();

    if (previouslySelected) {
        // Looked up again in displayed_, since the row number may have changed; an object no
        // longer shown is not selected.
        const qsizetype at = collectionListIndex(displayed_, previouslySelected);
        if (at >= 0)
            selectObjectAtIndex(quint64(at));
    }
    if (afterChange)
        afterChange(selectionIndex());
}

// Turns displayed_ into list with row signals only. From A B C D to D A E F C: B is removed, D
// moves from 2 to 0, A stays, E and F go in together at 2 and 3, and C is then in place. Needs a
// list without equal entries.
void TVKCollectionViewArrayController::applyDisplayedList(const QList<TVKCollectionWrapperPtr> &list) {
    // Rows that left the list go first, from the end so that the indexes still to come stay valid.
    for (qsizetype i = displayed_.size() - 1; i >= 0; --i) {
        if (collectionListHolds(list, displayed_[i]))
            continue;
        beginRemoveRows({}, int(i), int(i));
        displayed_.removeAt(i);
        endRemoveRows();
    }
    // Then, position by position, each row of the new list is already there, moves up from
    // further down, or is new.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i < displayed_.size() && displayed_[i]->isEqualTo(*list[i]))
            continue;
        qsizetype from = -1;
        // Rows before i are already settled, so the search starts behind i. The row is therefore
        // always moved up, which is why i can serve unchanged as the destination for both
        // beginMoveRows and move.
        for (qsizetype j = i + 1; j < displayed_.size(); ++j)
            if (displayed_[j]->isEqualTo(*list[i])) {
                from = j;
                break;
            }
        if (from < 0) {
            // A run of new rows goes in as one insertion (all of them when the row was empty).
            qsizetype end = i + 1;
            while (end < list.size() && !collectionListHolds(displayed_, list[end]))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            for (qsizetype k = i; k < end; ++k)
                displayed_.insert(k, list[k]);
            endInsertRows();
            // The loop's own increment then continues with the first position after the inserted
            // run.
            i = end - 1;
        } else {
            beginMoveRows({}, int(from), int(from), {}, int(i));
            displayed_.move(from, i);
            endMoveRows();
        }
    }
}

void TVKCollectionViewArrayController::dropTimer() {
    if (!updateTimer_)
        return;
    updateTimer_->invalidate();
    // A tick may be what brought us here: the timer is destroyed once control is back in the
    // event loop, not inside its own tick.
    std::shared_ptr<ITVKRepeatingTimer> retired(std::move(updateTimer_));
    // The queued call holds the last reference, so the timer dies when the call is discarded.
    // Without an application object there is no queue to use, and it is destroyed on return.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), [retired] {}, Qt::QueuedConnection);
}

QList<TVKCollectionWrapperPtr> TVKCollectionViewArrayController::filtered() const {
    QList<TVKCollectionWrapperPtr> list;
    for (const auto &w : objects_)
        if (!filterPredicate_ || filterPredicate_(*w))
            list.append(w);
    return list;
}

void TVKCollectionViewArrayController::sort(QList<TVKCollectionWrapperPtr> &list) const {
    if (sortDescriptors_.isEmpty())
        return;
    // The stable sort leaves objects that tie on every descriptor in the order they had, and
    // returning false for a full tie keeps the comparison strict, as std::stable_sort requires.
    std::stable_sort(list.begin(), list.end(), [this](const auto &a, const auto &b) {
        for (const auto &descriptor : sortDescriptors_) {
            const int order = compareByDescriptor(descriptor, *a, *b);
            if (order != 0)
                return order < 0;
        }
        return false;
    });
}

} // namespace pravon
