// What a collection row asks its owner: the tile for a shown object and whether an object may
// become selected (yes unless overridden). Plain tiles are drawn by the row's item delegate
// (TVKCollectionView::setItemDelegate). Main thread only.
#pragma once

#include "controls/TVKCollectionObjectWrapperRepresentation.h"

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
};

} // namespace pravon
