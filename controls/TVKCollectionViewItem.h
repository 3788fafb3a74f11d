// One tile of a collection row: the view that shows a shown object (the wrapper, which reads
// through to the added object) and whether it is selected. Screens subclass it to restyle the
// view on selection.
//
// Main thread only. Its view has one owner: the item while the view has no parent widget (the item
// then destroys it with itself, or when given another view), else the parent (a row places the
// view in its viewport, and drops it with the tile). The item outlives its view safely: once the
// view is gone, view() answers null.
#pragma once

#include "controls/TVKCollectionObjectWrapperRepresentation.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace pravon {

class TVKCollectionViewItem : public QObject {
    Q_OBJECT
public:
    // Takes the view (see above).
    explicit TVKCollectionViewItem(QWidget *view = nullptr);
    ~TVKCollectionViewItem() override;

    QWidget *view() const { return view_; }
    // Takes `view` in place of the present one, which is destroyed when the item owns it (has no
    // parent) and otherwise stays with its parent.
    void setView(QWidget *view);
    const TVKCollectionWrapperPtr &representedObject() const { return representedObject_; }
    void setRepresentedObject(TVKCollectionWrapperPtr object) { representedObject_ = std::move(object); }
    // The represented object's values changed while this tile holds the keyboard focus (the row
    // keeps such a tile rather than making it again): a tile shows the new values in its present
    // widgets here. The default announces representedObjectChanged.
    virtual void representedObjectValuesChanged() { emit representedObjectChanged(); }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);

signals:
    void selectedChanged(bool selected);
    void representedObjectChanged();

private:
    QPointer<QWidget> view_;
    TVKCollectionWrapperPtr representedObject_;
    bool selected_ = false;
};

} // namespace pravon
