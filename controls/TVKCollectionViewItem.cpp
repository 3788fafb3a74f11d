/*
 * Keeps a tile's view and selected state, destroying a view only while it has no parent.
 */
#include "controls/TVKCollectionViewItem.h"

namespace pravon {

TVKCollectionViewItem::TVKCollectionViewItem(QWidget *view) : view_(view) {}

TVKCollectionViewItem::~TVKCollectionViewItem() {
    if (view_ && !view_->parent())
        delete view_.data();
}

void TVKCollectionViewItem::setView(QWidget *view) {
    // Without this return, passing the present parentless view again would delete it and then
    // store it.
    if (view_ == view)
        return;
    if (view_ && !view_->parent())
        delete view_.data();
    view_ = view;
}

void TVKCollectionViewItem::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    emit selectedChanged(selected);
}

} // namespace pravon
