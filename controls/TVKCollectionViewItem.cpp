#include "controls/TVKCollectionViewItem.h"

namespace pravon {

TVKCollectionViewItem::TVKCollectionViewItem(QWidget *view) : view_(view) {}

TVKCollectionViewItem::~TVKCollectionViewItem() = default;

void TVKCollectionViewItem::setView(QWidget *view) {
    view_.reset(view);
}

void TVKCollectionViewItem::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    emit selectedChanged(selected);
}

} // namespace pravon
