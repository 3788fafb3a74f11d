#include "screens/setup/TVKRenamePrinterViewControllerPlus.h"

#include "controls/TVKPopover.h"
#include "screens/setup/TVKFormatterValidator.h"
#include "ui_RenamePrinterViewPlus.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace pravon {

TVKRenamePrinterViewControllerPlus::TVKRenamePrinterViewControllerPlus(const QString &printerName,
                                                                       bool renameRequested, TVKPopover *parentPopover)
    : model_(printerName, renameRequested), parentPopover_(parentPopover) {
    view_ = new QWidget;
    Ui::RenamePrinterViewPlus ui;
    ui.setupUi(view_);
    nameTextField_ = ui.nameTextField;
    checkBox_ = ui.renameCheckBox;
    checkBox_->setText(TVKRenamePrinterModel::checkBoxTitle());
    nameTextField_->setAccessibleName(TVKRenamePrinterModel::checkBoxTitle());
    nameTextField_->setText(model_.fieldText());
    nameRefusalLabel_ = ui.nameRefusalLabel;
    auto *validator = new TVKFormatterValidator(&model_.formatter(), nameTextField_);
    nameTextField_->setValidator(validator);
    // A refused edit leaves the field as it was: the line under it says why.
    connect(validator, &TVKFormatterValidator::refused, this, [this](const QString &attempt) {
        model_.noteRefusedName(attempt);
        showNameRefusal();
    });
    nameTextField_->setEnabled(model_.isFieldEditable());
    checkBox_->setChecked(model_.isRenamingEnabled());
    connect(nameTextField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        model_.setFieldText(text);
        showNameRefusal();
    });
    connect(checkBox_, &QCheckBox::toggled, this, &TVKRenamePrinterViewControllerPlus::setRenamingEnabled);
    // Return in the field closes the popover with the name typed.
    connect(nameTextField_, &QLineEdit::returnPressed, this, [this] {
        if (parentPopover_)
            parentPopover_->close();
    });
    if (parentPopover_) {
        parentPopover_->setBehavior(TVKPopover::Behavior::SemiTransient);
        parentPopover_->setDelegate(this);
        parentPopover_->setContentViewController(this, view_);
    }
}

TVKRenamePrinterViewControllerPlus::~TVKRenamePrinterViewControllerPlus() {
    if (parentPopover_ && parentPopover_->delegate() == this)
        parentPopover_->setDelegate(nullptr);
    // The view is the controller's until a window takes it.
    if (view_ && !view_->parent())
        delete view_.data();
}

void TVKRenamePrinterViewControllerPlus::showNameRefusal() {
    const auto &refusal = model_.nameRefusal();
    nameRefusalLabel_->setText(refusal.value_or(QString()));
    nameRefusalLabel_->setVisible(refusal.has_value());
    view_->adjustSize();
}

void TVKRenamePrinterViewControllerPlus::setRenamingEnabled(bool enabled) {
    if (enabled == model_.isRenamingEnabled())
        return;
    model_.setRenamingEnabled(enabled);
    if (nameTextField_->text() != model_.fieldText())
        nameTextField_->setText(model_.fieldText());
    nameTextField_->setEnabled(model_.isFieldEditable());
    if (checkBox_->isChecked() != enabled)
        checkBox_->setChecked(enabled);
    if (enabled)
        nameTextField_->setFocus(Qt::OtherFocusReason);
}

void TVKRenamePrinterViewControllerPlus::popoverWillClose(TVKPopover *) {
    model_.prepareForClosing();
    if (delegate_)
        delegate_->renamePrinterControllerWillClose(this);
}

void TVKRenamePrinterViewControllerPlus::popoverDidClose(TVKPopover *popover) {
    if (delegate_)
        delegate_->renamePrinterControllerDidClose(this);
    if (popover && popover->delegate() == this)
        popover->setDelegate(nullptr);
    parentPopover_ = nullptr;
}

} // namespace pravon
