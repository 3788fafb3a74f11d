#include "controls/TVKDeviceWarningMessageViewController.h"

#include "controls/TVKPopoverBackgroundView.h"

#include <QLabel>
#include <QVBoxLayout>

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
        view_ = new TVKPopoverBackgroundView;
        auto *layout = new QVBoxLayout(view_);
        layout->setContentsMargins(12, 10, 12, 10);
        titleField_ = new QLabel;
        QFont bold = titleField_->font();
        bold.setBold(true);
        titleField_->setFont(bold);
        titleField_->setTextFormat(Qt::PlainText);
        descriptionField_ = new QLabel;
        descriptionField_->setTextFormat(Qt::PlainText);
        descriptionField_->setWordWrap(true);
        descriptionField_->setFixedWidth(260);
        layout->addWidget(titleField_);
        layout->addWidget(descriptionField_);
        updateView();
    }
    return view_;
}

void TVKDeviceWarningMessageViewController::updateView() {
    if (!titleField_ || !descriptionField_)
        return;
    titleField_->setText(warningTitle_);
    descriptionField_->setText(warningDescription_);
}

} // namespace pravon
