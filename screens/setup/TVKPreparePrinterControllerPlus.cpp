#include "screens/setup/TVKPreparePrinterControllerPlus.h"

#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/TVKSelectPrinterViewControllerPlus.h"

#include "ui_PreparePrinterViewPlus.h"

#include <QLabel>

namespace pravon {

TVKPreparePrinterControllerPlus::TVKPreparePrinterControllerPlus(const TVKScreenContext &context)
    : context_(context), model_(context.models()) {}

TVKPreparePrinterControllerPlus::~TVKPreparePrinterControllerPlus() = default;

QWidget *TVKPreparePrinterControllerPlus::loadView() {
    auto *view = new QWidget;
    Ui::PreparePrinterViewPlus ui;
    ui.setupUi(view);
    auto &fonts = TVKFontsCollection::sharedCollection();
    ui.titleLabel->setText(model_.title());
    ui.titleLabel->setFont(fonts.headerFont());
    // The description's "<b>" markers are the bold part of rich text.
    ui.descriptionLabel->setText(model_.descriptionTitle());
    ui.descriptionLabel->setFont(fonts.descriptionRegularFont());
    const QString bullet = QStringLiteral("\u2022  ");
    ui.powerLabel->setText(bullet + model_.powerTitle());
    ui.printerLabel->setText(bullet + model_.printerTitle());
    ui.wirelessLabel->setText(bullet + model_.wirelessTitle());
    for (QLabel *task : {ui.powerLabel, ui.printerLabel, ui.wirelessLabel})
        task->setFont(fonts.descriptionRegularFont());
    ui.footerLabel->setText(model_.footerTitle());
    ui.footerLabel->setFont(fonts.descriptionSmallFont());
    QPalette secondary = ui.footerLabel->palette();
    secondary.setColor(QPalette::WindowText, TVKControlColorsCollection::sharedCollection().secondaryTextColor());
    ui.footerLabel->setPalette(secondary);
    return view;
}

void TVKPreparePrinterControllerPlus::viewDidLoad() {
    TVKNavigationChildController::viewDidLoad();
    model_.viewDidLoad();
}

void TVKPreparePrinterControllerPlus::viewWillBeRemoved() {
    TVKNavigationChildController::viewWillBeRemoved();
    model_.viewWillBeRemoved();
}

void TVKPreparePrinterControllerPlus::displayNextController() {
    if (!navigationController())
        return;
    navigationController()->pushChildController(
        TVKNavigationChildController::make<TVKSelectPrinterViewControllerPlus>(context_, model_.discoveryManager()),
        true);
}

} // namespace pravon
