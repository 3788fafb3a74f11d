// What a collection row asks its owner: the tile for a shown object, whether an object may
// become selected (yes unless overridden), and, where the owner can, the drawing of a tile in its
// plain state without making the tile. Main thread only.
#pragma once

#include "controls/TVKCollectionObjectWrapperRepresentation.h"

#include <QRect>

class QPainter;

namespace pravon {

class TVKCollectionView;
class TVKCollectionViewItem;

class TVKCollectionViewDataSource {
public:
    virtual ~TVKCollectionViewDataSource() = default;
    // A new tile (owned by the row from here on) whose represented object is `object`.
    virtual TVKCollectionViewItem *collectionViewViewItemForObject(TVKCollectionView *view,
                                                                   const TVKCollectionWrapperPtr &object) = 0;
    virtual bool collectionViewShouldSelectObject(TVKCollectionView *view, const TVKCollectionWrapperPtr &object) {
        return true;
    }
    // Whether the owner draws tiles in their plain state (neither selected nor under the mouse).
    // When it does, the row makes a tile only for a tile that is selected, under the mouse, or
    // asked for, and draws the others with collectionViewDrawPlainTile; otherwise (the default)
    // every tile that comes into view is made.
    virtual bool collectionViewDrawsPlainTiles(TVKCollectionView *view) { return false; }
    // Draws the plain tile of `object` into `rect` (the tile's frame in the row's viewport; the
    // painter is clipped to it) as the tile itself would show.
    virtual void collectionViewDrawPlainTile(TVKCollectionView *view, const TVKCollectionWrapperPtr &object,
                                             QPainter &painter, const QRect &rect) {}
};

} // namespace pravon
