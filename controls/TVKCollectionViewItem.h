// One tile of a collection row: the view that shows a shown object (the wrapper, which reads
// through to the added object) and whether it is selected. Screens subclass it to restyle the
// view on selection. Main thread only; owns its view.
#pragma once

#include "controls/TVKCollectionObjectWrapperRepresentation.h"

#include <QObject>
#include <QWidget>
#include <memory>

namespace pravon {

class TVKCollectionViewItem : public QObject {
    Q_OBJECT
public:
    // Takes the view.
    explicit TVKCollectionViewItem(QWidget *view = nullptr);
    ~TVKCollectionViewItem() override;

    QWidget *view() const { return view_.get(); }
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
    std::unique_ptr<QWidget> view_;
    TVKCollectionWrapperPtr representedObject_;
    bool selected_ = false;
};

} // namespace pravon
