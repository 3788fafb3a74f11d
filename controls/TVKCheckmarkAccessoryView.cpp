/*
 * Keeps a highlighted and a selected flag and feeds both into one label: the highlight picks the
 * image, the selection shows or hides it. Each setter stores its flag before calling updateImage,
 * which reads both.
 */
#include "controls/TVKCheckmarkAccessoryView.h"

#include "controls/TVKCellImages.h"
#include "ui_CheckmarkAccessoryView.h"

namespace pravon {

TVKCheckmarkAccessoryView::TVKCheckmarkAccessoryView(QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::CheckmarkAccessoryView>()) {
    // setupUi creates imageView, so it has to run before updateImage touches the label.
    ui_->setupUi(this);
    setFixedSize(20, 20);
    updateImage();
}

// Defined here, where the Ui class is complete, because unique_ptr needs the full type to delete
// it.
TVKCheckmarkAccessoryView::~TVKCheckmarkAccessoryView() = default;

void TVKCheckmarkAccessoryView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateImage();
}

void TVKCheckmarkAccessoryView::setSelected(bool selected) {
    selected_ = selected;
    updateImage();
}

QString TVKCheckmarkAccessoryView::checkmarkImageName() const {
    return highlighted_ ? QStringLiteral("CheckWhite") : QStringLiteral("CheckGrey");
}

QImage TVKCheckmarkAccessoryView::checkmarkImage() const {
    return TVKCellImages::imageNamed(checkmarkImageName(), ui_->imageView->maximumSize(), devicePixelRatioF());
}

QLabel *TVKCheckmarkAccessoryView::imageView() const {
    return ui_->imageView;
}

void TVKCheckmarkAccessoryView::updateImage() {
    ui_->imageView->setPixmap(QPixmap::fromImage(checkmarkImage()));
    ui_->imageView->setVisible(selected_);
}

} // namespace pravon
