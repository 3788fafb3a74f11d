/*
 * Builds a parentless widget with a localized heading and, below it, the name of the device the
 * session has selected; the discovery manager is only stored here.
 */
#include "screens/standins/TVKSelectPrinterViewControllerPlus.h"

#include "discovery/printer/ITVKPrinter.h"
#include "platform/foundation/Bundle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pravon {

TVKSelectPrinterViewControllerPlus::TVKSelectPrinterViewControllerPlus(
    std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager, ITVKSetupSession *session)
    : discoveryManager_(std::move(discoveryManager)), session_(session) {}

TVKNavigationChildControllerPtr
TVKSelectPrinterViewControllerPlus::makeControllerForFurtherDeviceSetup(const std::shared_ptr<ITVKPrinter> &) {
    // The printer is ignored and the answer is null for every device, so callers must handle a
    // missing controller.
    return nullptr;
}

QWidget *TVKSelectPrinterViewControllerPlus::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("SelectPrinterView"));
    auto *layout = new QVBoxLayout(view);
    const QString title = QStringLiteral("Select your device");
    layout->addWidget(new QLabel(Bundle::mainBundle().localizedString(title, title), view));
    // Without a session or a selected device the label stays empty. The name is read once, while
    // the view is built.
    const std::shared_ptr<ITVKPrinter> device = session_ ? session_->selectedDevice() : nullptr;
    auto *selected = new QLabel(device ? device->humanReadableName() : QString(), view);
    selected->setObjectName(QStringLiteral("SelectedDeviceLabel"));
    layout->addWidget(selected);
    layout->addStretch();
    return view;
}

} // namespace pravon
