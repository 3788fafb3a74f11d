// What a menu view asks of each of its item views: whether it can be chosen (selectable) and
// highlighted, its selected and highlighted state, and the object it stands for. Item views are
// widgets that implement this; they announce state changes with their own signals. Main thread.
#pragma once

#include <QVariant>

namespace pravon {

class ITVKMenuViewItem {
public:
    virtual ~ITVKMenuViewItem() = default;
    virtual bool isSelectable() const = 0;
    virtual bool isSelected() const = 0;
    virtual void setSelected(bool selected) = 0;
    virtual bool isHighlighted() const = 0;
    virtual void setHighlighted(bool highlighted) = 0;
    virtual bool isHighlightable() const = 0;
    virtual QVariant representedObject() const = 0;
    virtual void setRepresentedObject(const QVariant &object) = 0;
};

} // namespace pravon
