// The standard menu item: a text label between a left and a right accessory area, with the menu
// highlight colour behind it while it is highlighted. The label is black, white on the highlight,
// grey when the item cannot be highlighted. A plain item can be highlighted but not selected.
// Subclasses give their own accessories at construction. Built from the interface file
// "MenuItemView". Main thread only; owns its accessories and the interface file's widgets.
#pragma once

#include "controls/ITVKMenuViewItem.h"

#include <QColor>
#include <QFont>
#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
namespace Ui {
class MenuItemView;
}

namespace pravon {

class TVKMenuItemView : public QWidget, public ITVKMenuViewItem {
    Q_OBJECT
public:
    explicit TVKMenuItemView(QWidget *parent = nullptr);
    ~TVKMenuItemView() override;
    static std::shared_ptr<TVKMenuItemView> itemView();
    // A plain accessory: `width` wide and 20 high.
    static QWidget *accessoryViewWithWidth(double width);

    QString text() const;
    void setText(const QString &text);
    QFont font() const;
    void setFont(const QFont &font);
    QColor labelColor() const;
    double topInset() const { return topInset_; }
    void setTopInset(double inset);
    double bottomInset() const { return bottomInset_; }
    void setBottomInset(double inset);

    bool isSelectable() const override { return false; }
    bool isSelected() const override { return selected_; }
    void setSelected(bool selected) override;
    bool isHighlighted() const override { return highlighted_; }
    void setHighlighted(bool highlighted) override;
    bool isHighlightable() const override { return true; }
    QVariant representedObject() const override { return representedObject_; }
    void setRepresentedObject(const QVariant &object) override { representedObject_ = object; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QWidget *leftAccessoryView() const { return leftAccessoryView_; }
    QWidget *rightAccessoryView() const { return rightAccessoryView_; }
    QWidget *contentView() const;
    QLabel *label() const;
    QFrame *gradientView() const;
    QWidget *leftAccessoryContainer() const;
    QWidget *rightAccessoryContainer() const;

signals:
    void highlightedChanged(bool highlighted);
    void selectedChanged(bool selected);

protected:
    // For subclasses: the accessories to place (owned by the item from here on).
    TVKMenuItemView(QWidget *leftAccessory, QWidget *rightAccessory, QWidget *parent);
    void resizeEvent(QResizeEvent *event) override;
    // Brings the label colour and the highlight box up to the item's state (subclasses call it
    // at the end of their construction, when their answers are in place).
    void updateLook();

private:
    std::unique_ptr<Ui::MenuItemView> ui_;
    QWidget *leftAccessoryView_ = nullptr;
    QWidget *rightAccessoryView_ = nullptr;
    QVariant representedObject_;
    double topInset_ = 0;
    double bottomInset_ = 0;
    bool highlighted_ = false;
    bool selected_ = false;
};

} // namespace pravon
