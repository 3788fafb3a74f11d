// What the screen that owns a collection row decides and hears: the tile for each shown object
// (required), whether the selection may move to an object, which filtered objects are shown, the
// user's activation (Return or Enter, double click) and changes of the shown list, and the
// drawing of plain tiles without making them. Every member but the first is optional, with
// "yes" / "all" / nothing / "not drawn" as its default. Main thread.
#pragma once

#include "controls/TVKCollectionObjectWrapperRepresentation.h"

#include <QList>
#include <QRect>

class QPainter;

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
    // Whether the screen draws its tiles' plain state (neither selected nor under the mouse):
    // then a tile is made only when it is selected, under the mouse or asked for, which keeps a
    // long row cheap. See TVKCollectionViewDataSource.
    virtual bool collectionViewControllerDrawsPlainTiles(TVKCollectionViewController *controller) { return false; }
    virtual void collectionViewControllerDrawPlainTile(TVKCollectionViewController *controller,
                                                       const TVKCollectionWrapperPtr &object, QPainter &painter,
                                                       const QRect &rect) {}
};

} // namespace pravon
