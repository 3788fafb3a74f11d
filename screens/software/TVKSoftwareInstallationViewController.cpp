/*
 * Builds the progress list from an installation model the first time view() is called. Each
 * installer gets a row model and a cell bound to it, inserted in installer order, so items() and
 * rowViews() match index for index. Until then both lists are empty. A stall timeout may be set
 * before or after the rows exist.
 */
#include "screens/software/TVKSoftwareInstallationViewController.h"

#include "screens/software/TVKPackageInstallationCellView.h"
#include "screens/software/model/TVKPackageInstallationRepresenation.h"

#include "ui_SoftwareInstallationViewPlus.h"

#include <QVBoxLayout>

namespace pravon {

TVKSoftwareInstallationViewController::TVKSoftwareInstallationViewController(
    TVKSoftwareInstallationModel &model, QObject *parent)
    : QObject(parent), model_(model) {}

TVKSoftwareInstallationViewController::~TVKSoftwareInstallationViewController() {
    // The rows go before the row models they show.
    delete view_.data();
    qDeleteAll(items_);
}

void TVKSoftwareInstallationViewController::setInstallationStallTimeout(std::chrono::milliseconds timeout) {
    // Kept as well as applied: rows that exist take the timeout now, and view() hands the kept
    // value to rows it makes later.
    stallTimeout_ = timeout;
    for (TVKPackageInstallationRepresenation *item : std::as_const(items_))
        item->setInstallationStallTimeout(timeout);
}

QWidget *TVKSoftwareInstallationViewController::view() {
    if (view_)
        return view_;
    auto *root = new QWidget;
    Ui::SoftwareInstallationViewPlus ui;
    ui.setupUi(root);
    view_ = root;
    int row = 0;
    for (const auto &installer : model_.installers()) {
        auto *item = new TVKPackageInstallationRepresenation(installer);
        if (stallTimeout_)
            item->setInstallationStallTimeout(*stallTimeout_);
        items_.append(item);
        auto *cell = new TVKPackageInstallationCellView(ui.tableView);
        cell->setObjectValue(item);
        ui.rowsLayout->insertWidget(row++, cell);
        rowViews_.append(cell);
    }
    return root;
}

} // namespace pravon
