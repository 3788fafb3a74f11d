// Told when the user activates the selection of a collection row with Return or keypad Enter.
// Optional (nothing by default). Main thread only.
#pragma once

namespace pravon {

class TVKCollectionView;

class TVKCollectionViewDelegate {
public:
    virtual ~TVKCollectionViewDelegate() = default;
    virtual void collectionViewDidSelectObject(TVKCollectionView *view) {}
};

} // namespace pravon
