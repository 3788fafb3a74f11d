// The left accessory of a selectable menu item: a check mark shown only while the item is
// selected, white on the highlight ("CheckWhite") and grey otherwise ("CheckGrey"). Built from the
// interface file "CheckmarkAccessoryView". Main thread only; owns the interface file's widgets.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

class QLabel;
namespace Ui {
class CheckmarkAccessoryView;
}

namespace pravon {

class TVKCheckmarkAccessoryView : public QWidget {
    Q_OBJECT
public:
    explicit TVKCheckmarkAccessoryView(QWidget *parent = nullptr);
    ~TVKCheckmarkAccessoryView() override;

    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // The name of the image shown for the present state.
    QString checkmarkImageName() const;
    QImage checkmarkImage() const;
    QLabel *imageView() const;

private:
    void updateImage();

    std::unique_ptr<Ui::CheckmarkAccessoryView> ui_;
    bool highlighted_ = false;
    bool selected_ = false;
};

} // namespace pravon
