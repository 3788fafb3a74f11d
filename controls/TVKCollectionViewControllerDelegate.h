// What the screen that owns a collection row decides and hears: the tile for each shown object
// (required), whether the selection may move to an object, which filtered objects are shown, the
// user's activation (Return or Enter, double click) and changes of the shown list. Every member
// but the first is optional, with "yes" / "all" / nothing as its default. A screen that draws its
// plain tiles without making them gives the row an item delegate
// (TVKCollectionViewController::setItemDelegate). Main thread.
#pragma once

#include "controls/TVKCollectionObjectWrapperRepresentation.h"

#include <QList>

namespace pravon {

class TVKCollectionViewController;
class TVKCollectionViewItem;

class TVKCollectionViewControllerDelegate {
public:
    virtual ~TVKCollectionViewControllerDelegate() = default;
    // A new tile whose represented object is `object` (the row owns it).
    virtual TVKCollectionViewItem *collectionViewControllerViewItemForObject(TVKCollectionViewController *controller,
                                                                             const TVKCollectionWrapperPtr &object) = 0;
    virtual bool collectionViewControllerShouldSelectObject(TVKCollectionViewController *controller,
                                                            const TVKCollectionWrapperPtr &object) {
        return true;
    }
    virtual void collectionViewControllerDidSelectObject(TVKCollectionViewController *controller) {}
    virtual QList<TVKCollectionWrapperPtr> collectionViewControllerDisplayableObjects(
        TVKCollectionViewController *controller, const QList<TVKCollectionWrapperPtr> &objects) {
        return objects;
    }
    virtual void collectionViewControllerDidChangeVisibleObjects(TVKCollectionViewController *controller) {}
    virtual void collectionViewControllerDidHandleDoubleClick(TVKCollectionViewController *controller) {}
};

} // namespace pravon
