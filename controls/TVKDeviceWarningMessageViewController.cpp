#include "controls/TVKDeviceWarningMessageViewController.h"

#include "controls/TVKPopoverBackgroundView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pravon {

TVKDeviceWarningMessageViewController::TVKDeviceWarningMessageViewController() = default;

TVKDeviceWarningMessageViewController::~TVKDeviceWarningMessageViewController() = default;

void TVKDeviceWarningMessageViewController::setWarningTitle(const QString &title) {
    warningTitle_ = title;
    updateView();
}

void TVKDeviceWarningMessageViewController::setWarningDescription(const QString &description) {
    warningDescription_ = description;
    updateView();
}

QWidget *TVKDeviceWarningMessageViewController::view() {
    if (!view_) {
        view_ = std::make_unique<TVKPopoverBackgroundView>();
        auto *layout = new QVBoxLayout(view_.get());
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
    return view_.get();
}

void TVKDeviceWarningMessageViewController::updateView() {
    if (!view_)
        return;
    titleField_->setText(warningTitle_);
    descriptionField_->setText(warningDescription_);
}

} // namespace pravon
