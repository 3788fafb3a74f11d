/*
 * Shows the session's selected device under a localized title and offers no screen for its further
 * setup. The discovery manager is only stored and handed out. The device is read once, when
 * loadView runs, so the label shows the selection of that moment.
 */
#include "screens/setup/standins/TVKSelectPrinterViewControllerPlus.h"

#include "discovery/printer/ITVKPrinter.h"
#include "base/core/TVKLocalized.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pravon {

TVKSelectPrinterViewControllerPlus::TVKSelectPrinterViewControllerPlus(
    const TVKScreenContext &context, std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager)
    : context_(context), discoveryManager_(std::move(discoveryManager)) {}

TVKNavigationChildControllerPtr
TVKSelectPrinterViewControllerPlus::makeControllerForFurtherDeviceSetup(const std::shared_ptr<ITVKPrinter> &) {
    return nullptr;
}

QWidget *TVKSelectPrinterViewControllerPlus::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("SelectPrinterView"));
    auto *layout = new QVBoxLayout(view);
    const QString title = QStringLiteral("Select your device");
    layout->addWidget(new QLabel(localized(title), view));
    const std::shared_ptr<ITVKPrinter> device = context_.session().selectedDevice();
    // With no device selected the label is still made, only without text, so a lookup by its
    // object name finds it in both cases.
    auto *selected = new QLabel(device ? device->humanReadableName() : QString(), view);
    selected->setObjectName(QStringLiteral("SelectedDeviceLabel"));
    layout->addWidget(selected);
    layout->addStretch();
    return view;
}

} // namespace pravon
