// A thin line between groups of menu items: a fixed-height item with a 1-point line of one colour
// across its full width, centred vertically. It can be neither highlighted nor selected. Main
// thread only; owns its line.
#pragma once

#include "controls/ITVKMenuViewItem.h"

#include <QColor>
#include <QWidget>
#include <memory>

class QFrame;

namespace pravon {

class TVKMenuItemSeparatorView : public QWidget, public ITVKMenuViewItem {
    Q_OBJECT
public:
    explicit TVKMenuItemSeparatorView(QWidget *parent = nullptr);
    static std::shared_ptr<TVKMenuItemSeparatorView> separatorWithHeight(double height, const QColor &color);

    QFrame *divider() const { return divider_; }

    bool isSelectable() const override { return false; }
    bool isSelected() const override { return selected_; }
    void setSelected(bool selected) override { selected_ = selected; }
    bool isHighlighted() const override { return highlighted_; }
    void setHighlighted(bool highlighted) override { highlighted_ = highlighted; }
    bool isHighlightable() const override { return false; }
    QVariant representedObject() const override { return representedObject_; }
    void setRepresentedObject(const QVariant &object) override { representedObject_ = object; }

private:
    QFrame *divider_ = nullptr;
    QVariant representedObject_;
    bool selected_ = false;
    bool highlighted_ = false;
};

} // namespace pravon
