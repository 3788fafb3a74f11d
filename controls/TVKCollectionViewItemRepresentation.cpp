/*
 * Stores a tile's position and the item count, and signals only real changes.
 */
#include "controls/TVKCollectionViewItemRepresentation.h"

namespace pravon {

TVKCollectionViewItemRepresentation::TVKCollectionViewItemRepresentation(QObject *parent) : QObject(parent) {}

// The value is stored before the signal, so listeners that read index() get the new one.
void TVKCollectionViewItemRepresentation::setIndex(quint64 index) {
    if (index_ == index)
        return;
    index_ = index;
    emit indexChanged();
}

void TVKCollectionViewItemRepresentation::setCollectionItemsCount(quint64 count) {
    if (collectionItemsCount_ == count)
        return;
    collectionItemsCount_ = count;
    emit collectionItemsCountChanged();
}

} // namespace pravon
