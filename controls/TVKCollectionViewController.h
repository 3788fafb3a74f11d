// The reusable device row: owns a collection row fed through the delayed-update list controller,
// lets its delegate (the screen) make the tiles and veto selections, keeps the selected tile where
// the user sees it while tiles come and go, and reports activation and changes of the shown list.
// Built from the interface file "CollectionViewControllerView".
//
// Main thread only. Owns the list controller. The view (with the row and its tiles) has one owner:
// the widget it is put into (Qt parent ownership), or this controller while it has no parent. The
// controller outlives its view safely: once the view is gone, view() and collectionView() answer
// null and the forwarded calls reach only the list controller. The delegate is not owned.
#pragma once

#include "controls/ITVKRepeatingTimer.h"
#include "controls/TVKCollectionViewArrayController.h"
#include "controls/TVKCollectionViewArrayControllerDelegate.h"
#include "controls/TVKCollectionViewDataSource.h"
#include "controls/TVKCollectionViewDelegate.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

class QAbstractItemDelegate;
namespace Ui {
class CollectionViewControllerView;
}

namespace pravon {

class TVKCollectionView;
class TVKCollectionViewControllerDelegate;
class TVKCollectionViewItem;

class TVKCollectionViewController : public QObject,
                                    public TVKCollectionViewDataSource,
                                    public TVKCollectionViewDelegate,
                                    public TVKCollectionViewArrayControllerDelegate {
    Q_OBJECT
public:
    // `timerFactory` makes the list controller's trickle timer (the Qt one when empty).
    explicit TVKCollectionViewController(TVKRepeatingTimerFactory timerFactory = {},
                                         QObject *parent = nullptr);
    ~TVKCollectionViewController() override;

    QWidget *view() const { return view_; }
    TVKCollectionView *collectionView() const;
    TVKCollectionViewArrayController *itemsCollection() const { return itemsCollection_.get(); }
    TVKCollectionViewControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKCollectionViewControllerDelegate *delegate) { delegate_ = delegate; }

    // Forwarded to the list controller.
    void addObject(std::shared_ptr<QObject> object, bool delayed = true) {
        itemsCollection_->addObject(std::move(object), delayed);
    }
    void addObjects(const QList<std::shared_ptr<QObject>> &objects, bool delayed) {
        itemsCollection_->addObjects(objects, delayed);
    }
    void removeObject(const std::shared_ptr<QObject> &object) { itemsCollection_->removeObject(object); }
    void removeObjectsPassingTest(const std::function<bool(const QObject &)> &test) {
        itemsCollection_->removeObjectsPassingTest(test);
    }
    QList<TVKSortDescriptor> sortDescriptors() const { return itemsCollection_->sortDescriptors(); }
    void setSortDescriptors(const QList<TVKSortDescriptor> &d) { itemsCollection_->setSortDescriptors(d); }
    TVKCollectionFilterPredicate filterPredicate() const { return itemsCollection_->filterPredicate(); }
    void setFilterPredicate(TVKCollectionFilterPredicate p) {
        itemsCollection_->setFilterPredicate(std::move(p));
    }
    void cancelAndRemoveAllObjects() { itemsCollection_->cancelAndRemoveAllObjects(); }
    void reload() { itemsCollection_->reload(); }
    std::shared_ptr<QObject> selectedObject() const { return itemsCollection_->selectedObject(); }
    QList<TVKCollectionWrapperPtr> arrangedObjects() const { return itemsCollection_->arrangedObjects(); }
    QList<TVKCollectionWrapperPtr> displayedObjects() const { return itemsCollection_->displayedObjects(); }
    QList<TVKCollectionWrapperPtr> allObjects() const { return itemsCollection_->allObjects(); }
    static QObject *objectValueForItem(const QVariant &item) {
        return TVKCollectionViewArrayController::objectValueForItem(item);
    }
    quint64 selectionIndex() const { return itemsCollection_->selectionIndex(); }
    // Selects the object at that index, through the row's selection rules.
    void setSelectionIndex(quint64 index);

    // Selects the index as the program's own choice; the not-found index changes nothing.
    void applyInitialSelection(quint64 index);
    TVKCollectionViewItem *selectedItem() const;
    QList<TVKCollectionViewItem *> items() const;
    void hideAdditionalViews();
    // The row's item delegate, which draws plain tiles (see TVKCollectionView; not owned).
    void setItemDelegate(QAbstractItemDelegate *delegate);
    void makeFirstResponder();
    QList<TVKCollectionWrapperPtr>
    displayableObjectsForObjects(const QList<TVKCollectionWrapperPtr> &objects);

    TVKCollectionViewItem *collectionViewViewItemForObject(TVKCollectionView *view,
                                                           const TVKCollectionWrapperPtr &object) override;
    bool collectionViewShouldSelectObject(TVKCollectionView *view,
                                          const TVKCollectionWrapperPtr &object) override;
    void collectionViewDidSelectObject(TVKCollectionView *view) override;
    QList<TVKCollectionWrapperPtr>
    collectionViewArrayControllerDisplayableObjects(TVKCollectionViewArrayController *controller,
                                                    const QList<TVKCollectionWrapperPtr> &objects) override;
    std::function<void(quint64)>
    collectionViewArrayControllerWillChangeDisplayedObjects(TVKCollectionViewArrayController *controller,
                                                            const QList<TVKCollectionWrapperPtr> &objects,
                                                            bool *preserveSelection) override;

signals:
    void displayedObjectsChanged();
    void selectionIndexChanged();

private:
    std::unique_ptr<Ui::CollectionViewControllerView> ui_;
    QPointer<QWidget> view_;
    std::unique_ptr<TVKCollectionViewArrayController> itemsCollection_;
    TVKCollectionViewControllerDelegate *delegate_ = nullptr;
};

} // namespace pravon
