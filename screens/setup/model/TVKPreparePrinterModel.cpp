#include "screens/setup/model/TVKPreparePrinterModel.h"

#include "base/core/TVKLocalized.h"
#include "discovery/manager/TVKDeviceDiscoveryManager.h"

namespace pravon {

TVKPreparePrinterModel::TVKPreparePrinterModel(TVKModelContext &context, QObject *parent)
    : QObject(parent), discoveryManager_(context.makeDiscoveryManager()) {}

TVKPreparePrinterModel::~TVKPreparePrinterModel() {
    if (discoveryManager_)
        discoveryManager_->stopAllActivities();
}

QString TVKPreparePrinterModel::title() const { return localized(QStringLiteral("Prepare printer for setup")); }
QString TVKPreparePrinterModel::descriptionTitle() const {
    return localized(QStringLiteral("Click <b>Continue</b> after you complete the following tasks."));
}
QString TVKPreparePrinterModel::powerTitle() const {
    return localized(QStringLiteral("Make sure the printer is plugged into a power source"));
}
QString TVKPreparePrinterModel::printerTitle() const {
    return localized(QStringLiteral("Make sure the printer is turned ON"));
}
QString TVKPreparePrinterModel::wirelessTitle() const {
    return localized(QStringLiteral(
        "For wireless printer setup, remove any Ethernet or USB cables that might be connected to your printer"));
}
QString TVKPreparePrinterModel::footerTitle() const {
    return localized(
        QStringLiteral("For assistance with these tasks, consult the information provided with your printer."));
}

void TVKPreparePrinterModel::viewDidLoad() {
    if (discoveryManager_)
        discoveryManager_->requestAllActivitiesStart();
}

void TVKPreparePrinterModel::viewWillBeRemoved() {
    if (discoveryManager_)
        discoveryManager_->stopAllActivities();
}

} // namespace pravon
