// Sits between the objects a screen adds and removes and the list a collection row shows. It
// queues additions and removals; while only a few tiles are shown (from 1 to 2 × maximumWidth − 1)
// it lets them through one per tick of a 0.75-second repeating timer, additions before removals,
// so that tiles come and go one after the other; with nothing shown or a well-filled row it applies
// everything at once. It filters and sorts the shown list, keeps the selected object selected
// across changes and tells each shown wrapper its position.
//
// The row's objects are usually TVKDeviceTileObjects (the row's adapter of a device); for them the
// rows answer the tile text (Qt::DisplayRole, Qt::AccessibleTextRole) and the device's own picture
// (Qt::DecorationRole, when it has one) and report dataChanged when a device's values change;
// other objects answer their objectName.
//
// As a list model its rows are the shown list (the displayed objects), in display order. Each
// update of the shown list is reported as the removals, moves and insertions it consists of (never
// as a reset), so that a view keeps the rows, tiles and selection that did not change. The
// selection is one QItemSelectionModel over these rows (selectionModel()), which a row view shows
// and changes as its own; it follows its objects through those changes.
// Main thread only. Owns the wrappers, its timer, its lists and the selection model; the delegate
// is not owned.
#pragma once

#include "controls/ITVKRepeatingTimer.h"
#include "controls/TVKCollectionObjectWrapperRepresentation.h"
#include "controls/TVKNotFoundIndex.h"
#include "controls/TVKSortDescriptor.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QList>
#include <functional>

namespace pravon {

class TVKCollectionViewArrayControllerDelegate;

using TVKCollectionFilterPredicate = std::function<bool(const TVKCollectionObjectWrapperRepresentation &)>;

class TVKCollectionViewArrayController : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { WrapperRole = Qt::UserRole + 1, ObjectRole };
    static constexpr std::chrono::milliseconds UpdateInterval{750};

    // `timerFactory` makes the trickle timer (the Qt timer when empty).
    explicit TVKCollectionViewArrayController(TVKRepeatingTimerFactory timerFactory = {}, QObject *parent = nullptr);
    ~TVKCollectionViewArrayController() override;

    // Adds the object; delayed changes go through the timed path, others apply all requests at
    // once. An object already shown only loses a pending removal.
    void addObject(std::shared_ptr<QObject> object, bool delayed = true);
    // The same for each object in order, handling the change once at the end.
    void addObjects(const QList<std::shared_ptr<QObject>> &objects, bool delayed);
    // Queues the removal of a shown object (removals are always delayed) and drops a pending
    // addition of it.
    void removeObject(const std::shared_ptr<QObject> &object);
    // Drops matching pending additions, removes matching applied objects, all at once.
    void removeObjectsPassingTest(const std::function<bool(const QObject &)> &test);
    QList<TVKSortDescriptor> sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(const QList<TVKSortDescriptor> &descriptors);
    TVKCollectionFilterPredicate filterPredicate() const { return filterPredicate_; }
    // An empty predicate accepts everything.
    void setFilterPredicate(TVKCollectionFilterPredicate predicate);
    // Rebuilds the shown list from the applied objects without carrying a selection over.
    void reload();
    // Stops the timer and empties everything without telling the delegate.
    void cancelAndRemoveAllObjects();
    // Stops the timer; the owner calls it before letting the controller go.
    void shutdown();

    // The shown list, in display order.
    QList<TVKCollectionWrapperPtr> displayedObjects() const { return displayed_; }
    // The applied objects filtered and sorted, without the delegate's choice.
    QList<TVKCollectionWrapperPtr> arrangedObjects() const;
    // The applied objects with pending additions and without pending removals.
    QList<TVKCollectionWrapperPtr> allObjects() const;
    QList<TVKCollectionWrapperPtr> objects() const { return objects_; }
    QList<TVKCollectionWrapperPtr> objectsToAdd() const { return objectsToAdd_; }
    QList<TVKCollectionWrapperPtr> objectsToRemove() const { return objectsToRemove_; }
    std::shared_ptr<QObject> selectedObject() const;
    TVKCollectionWrapperPtr selectedObjectRepresentation() const;
    // The index of the first selected row, or TVKNotFoundIndex.
    quint64 selectionIndex() const;
    // The selected rows, ascending.
    QList<quint64> selectionIndexes() const;
    // The selection over the rows (owned by the controller).
    QItemSelectionModel *selectionModel() { return &selection_; }
    // Selects those rows (indexes past the shown list are dropped).
    void setSelectionIndexes(QList<quint64> indexes);
    void selectObjectAtIndex(quint64 index) { setSelectionIndexes({index}); }
    // The wrapped object of a wrapper row value, else the value itself.
    static QObject *objectValueForItem(const QVariant &item);

    quint64 maximumWidth() const { return maximumWidth_; }
    void setMaximumWidth(quint64 width) { maximumWidth_ = width; }
    TVKCollectionViewArrayControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKCollectionViewArrayControllerDelegate *delegate) { delegate_ = delegate; }
    bool isTrickling() const { return updateTimer_ != nullptr; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // Emitted after each update of the shown list.
    void displayedObjectsChanged();
    // The selected rows or their indexes changed.
    void selectionIndexChanged();

private:
    void handleObjectsChanged();
    // A shown device's values changed (the sender).
    void deviceValuesChanged();
    void processNextScheduledRequest();
    void applyAllRequests();
    void updateDisplayedObjects(const TVKCollectionWrapperPtr &previouslySelected);
    // Turns the shown list into `list` through row removals, moves and insertions.
    void applyDisplayedList(const QList<TVKCollectionWrapperPtr> &list);
    void dropTimer();
    QList<TVKCollectionWrapperPtr> filtered() const;
    void sort(QList<TVKCollectionWrapperPtr> &list) const;

    TVKRepeatingTimerFactory timerFactory_;
    std::unique_ptr<ITVKRepeatingTimer> updateTimer_;
    QList<TVKCollectionWrapperPtr> objects_;
    QList<TVKCollectionWrapperPtr> objectsToAdd_;
    QList<TVKCollectionWrapperPtr> objectsToRemove_;
    QList<TVKCollectionWrapperPtr> displayed_;
    QItemSelectionModel selection_;
    QList<TVKSortDescriptor> sortDescriptors_;
    TVKCollectionFilterPredicate filterPredicate_;
    quint64 maximumWidth_ = 3;
    TVKCollectionViewArrayControllerDelegate *delegate_ = nullptr;
};

} // namespace pravon
