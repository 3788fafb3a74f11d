#include "controls/TVKDeviceWarningMessageViewController.h"

#include "controls/TVKPopoverBackgroundView.h"

#include "ui_DeviceWarningMessageView.h"

#include <QFontMetricsF>
#include <QLabel>
#include <cmath>

namespace pravon {

TVKDeviceWarningMessageViewController::TVKDeviceWarningMessageViewController() = default;

TVKDeviceWarningMessageViewController::~TVKDeviceWarningMessageViewController() {
    // A view still in a window belongs to it; one nobody took goes with the controller.
    if (view_ && !view_->parent())
        delete view_.data();
}

void TVKDeviceWarningMessageViewController::setWarningTitle(const QString &title) {
    warningTitle_ = title;
    updateView();
}

void TVKDeviceWarningMessageViewController::setWarningDescription(const QString &description) {
    warningDescription_ = description;
    updateView();
}

QWidget *TVKDeviceWarningMessageViewController::view() {
    // Made once: a view its window destroyed is not made again.
    if (!viewMade_) {
        viewMade_ = true;
        auto *view = new TVKPopoverBackgroundView;
        Ui::DeviceWarningMessageView ui;
        ui.setupUi(view);
        view_ = view;
        titleField_ = ui.warningTitleTextField;
        descriptionField_ = ui.warningDescriptionTextField;
        QFont bold = titleField_->font();
        bold.setBold(true);
        titleField_->setFont(bold);
        awakeFromNib();
    }
    return view_;
}

void TVKDeviceWarningMessageViewController::awakeFromNib() {
    updateView();
}

void TVKDeviceWarningMessageViewController::updateView() {
    if (!titleField_ || !descriptionField_)
        return;
    titleField_->setText(warningTitle_);
    descriptionField_->setText(warningDescription_);
    titleField_->setAccessibleName(warningTitle_);
    descriptionField_->setAccessibleName(warningDescription_);
    // The height the text needs at the field's width and any height, rounded up.
    const int width = descriptionField_->minimumWidth() > 0 ? descriptionField_->minimumWidth()
                                                            : descriptionField_->width();
    const QRectF needed =
        QFontMetricsF(descriptionField_->font())
            .boundingRect(QRectF(0, 0, width, 1e7), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          warningDescription_);
    warningDescriptionHeight_ = int(std::ceil(needed.height()));
    descriptionField_->setFixedHeight(warningDescriptionHeight_);
    if (view_ && view_->layout())
        view_->layout()->activate();
}

} // namespace pravon
