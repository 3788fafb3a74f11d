/*
 * Builds its child widgets from the generated interface class and hands out the spinner among
 * them.
 */
#include "controls/TVKStatusAccessoryView.h"

#include "controls/TVKProgressIndicator.h"
#include "ui_StatusAccessoryView.h"

namespace pravon {

TVKStatusAccessoryView::TVKStatusAccessoryView(QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::StatusAccessoryView>()) {
    ui_->setupUi(this);
}

// Defined here because destroying the interface object needs its complete type.
TVKStatusAccessoryView::~TVKStatusAccessoryView() = default;

TVKProgressIndicator *TVKStatusAccessoryView::progressIndicator() const {
    return ui_->progressIndicator;
}

} // namespace pravon
